import { apiErrorSchema, ERROR_CODES } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { AnswerChecker } from "../answers";
import { ServerBug } from "../errors";
import { UNAVAILABLE_OPERATIONS } from "../routes/unavailable";
import { call, seededAccount, startTestServer } from "../testing/harness";
import { MAX_BODY_BYTES } from "./body";

describe("request handling", () => {
  it.each<[string, string, string, unknown, string]>([
    ["a national phone number", "POST", "/v1/auth/otp/request", { phone: "8 912 345-67-89", deviceId: "device-1234" }, "invalid_phone"],
    ["a five-digit code", "POST", "/v1/auth/otp/verify", { requestId: "01900000-0000-7000-8000-000000000011", phone: "+79123456789", code: "12345", device: { deviceId: "device-1234" } }, "otp_format"],
    ["no body at all", "POST", "/v1/auth/refresh", undefined, "Required"],
    ["an empty profile update", "PATCH", "/v1/me", { nickname: "x" }, "empty_update"],
    ["a public channel without a link name", "POST", "/v1/chats", { type: "channel", title: "Новости", isPublic: true }, "public_channel_needs_username"],
    ["a blank message", "POST", "/v1/chats/01900000-0000-7000-8000-0000000000d1/messages", { clientMsgId: "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b", body: "   " }, "empty_message"],
    ["a page of 101", "GET", "/v1/chats/01900000-0000-7000-8000-0000000000d1/messages?limit=101", undefined, "Number must be less than or equal to 100"],
    ["an empty presence query", "GET", "/v1/presence?userIds=", undefined, "Array must contain at least 1 element(s)"],
    ["a malformed user name query", "GET", "/v1/users/username-available?username=al__ce", undefined, "username_format"],
    ["an emoji that is a letter", "PUT", "/v1/messages/01900000-0001-7000-8000-0000000000a1/reactions/a", undefined, "emoji_format"],
  ])("refuses %s with validation_failed and the issue", async (_, method, path, body, issue) => {
    const server = await startTestServer();
    const { token } = seededAccount(server, "Анна");
    const reply = await call(server, method, path, { token, ...(body !== undefined ? { body } : {}) });
    expect(reply.status).toBe(400);
    const { error } = apiErrorSchema.parse(reply.body);
    expect(error.code).toBe("validation_failed");
    expect((error.details as { issues: { message: string }[] }).issues.map((i) => i.message)).toContain(issue);
  });

  it.each<[string, () => RequestInit & { path: string }, number, string]>([
    ["an unknown path", () => ({ path: "/v1/nothing-here" }), 404, "not_found"],
    ["a path outside the API", () => ({ path: "/index.html" }), 404, "not_found"],
    ["a known path with another method", () => ({ path: "/v1/app/config", method: "DELETE" }), 405, "bad_request"],
    ["a body that is not JSON", () => ({ path: "/v1/auth/refresh", method: "POST", body: "{refresh", headers: { "Content-Type": "application/json" } }), 400, "bad_request"],
    ["an oversized body", () => ({ path: "/v1/auth/refresh", method: "POST", body: "x".repeat(MAX_BODY_BYTES + 1) }), 413, "payload_too_large"],
    ["a call without a token", () => ({ path: "/v1/chats" }), 401, "unauthorized"],
    ["a malformed percent escape", () => ({ path: "/v1/invites/%E0%A4%A" }), 400, "bad_request"],
  ])("answers %s in the error body", async (_, build, status, code) => {
    const server = await startTestServer();
    const { path, ...init } = build();
    const response = await fetch(server.url + path, init);
    expect(response.status).toBe(status);
    expect(apiErrorSchema.parse(await response.json()).error.code).toBe(code);
  });

  it("answers preflights and marks every answer readable from any origin", async () => {
    const server = await startTestServer();
    const preflight = await fetch(`${server.url}/v1/chats`, {
      method: "OPTIONS",
      headers: { Origin: "http://localhost:5173", "Access-Control-Request-Method": "PATCH", "Access-Control-Request-Headers": "authorization,x-vexo-client" },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-methods")).toContain("PATCH");
    expect(preflight.headers.get("access-control-allow-headers")?.toLowerCase()).toContain("x-vexo-client");
    const refused = await fetch(`${server.url}/v1/chats`, { headers: { Origin: "http://localhost:5173" } });
    expect(refused.headers.get("access-control-allow-origin")).toBe("*");
  });

  it("answers every operation that is not offered yet with not_found", async () => {
    const server = await startTestServer();
    const { token } = seededAccount(server, "Анна");
    for (const { method, pattern, operation } of UNAVAILABLE_OPERATIONS) {
      const path = pattern.replace(/:[a-z]+/gi, "01900000-0000-7000-8000-0000000000d1");
      const reply = await call(server, method, path, { token });
      expect([operation, reply.status, reply.body.error.code]).toEqual([operation, 404, "not_found"]);
    }
  });
});

describe("test switches on REST operations", () => {
  it("fail the next N calls with a status, then let calls through", async () => {
    const server = await startTestServer();
    server.control.failNext("app.config", { kind: "status", status: 503, code: "internal", message: "down" }, 2);
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await call(server, "GET", "/v1/app/config")).status);
    expect(statuses).toEqual([503, 503, 200]);
  });

  it("drop the connection without an answer", async () => {
    const server = await startTestServer();
    server.control.failNext("*", { kind: "drop" });
    await expect(fetch(`${server.url}/v1/app/config`)).rejects.toThrow();
    expect((await call(server, "GET", "/v1/app/config")).status).toBe(200);
  });

  it("delay answers of one operation until cleared", async () => {
    const server = await startTestServer();
    server.control.delay("auth.otpChannels", 150);
    const started = Date.now();
    await call(server, "GET", "/v1/auth/otp/channels");
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);
    server.control.clearSwitches();
  });

  it("are reachable over the admin endpoint with a JSON body only", async () => {
    const server = await startTestServer();
    const post = (command: string, body: unknown, contentType = "application/json") =>
      fetch(`${server.url}/__dev/${command}`, { method: "POST", headers: { "Content-Type": contentType }, body: JSON.stringify(body) });

    const seeded = await (await post("seed-user", { phone: "+79123456789", displayName: "Анна" })).json();
    const signedIn = await (await post("sign-in", { userId: seeded.id })).json();
    expect((await call(server, "GET", "/v1/me", { token: signedIn.tokens.accessToken })).body.displayName).toBe("Анна");

    expect((await post("fail", { operation: "me.get", status: 500, code: "internal" })).status).toBe(200);
    expect((await call(server, "GET", "/v1/me", { token: signedIn.tokens.accessToken })).status).toBe(500);

    const form = await post("fail", { operation: "me.get", drop: true }, "text/plain");
    expect(form.status).toBe(415);
    expect(form.headers.get("access-control-allow-origin")).toBeNull();
    expect((await post("fail", { operation: "me.get", status: 200, code: "internal" })).status).toBe(400);
    expect((await post("no-such-command", {})).status).toBe(404);
  });
});

describe("answer checking", () => {
  it("records a mismatch, and withholds the answer only when strict", () => {
    const lines: string[] = [];
    const strict = new AnswerChecker(true, (line) => lines.push(line));
    expect(() => strict.check(apiErrorSchema, { error: { code: "teapot", message: "x" } }, "error body")).toThrow(ServerBug);
    const lenient = new AnswerChecker(false, () => {});
    lenient.check(apiErrorSchema, { error: { code: ERROR_CODES[0], message: "x" } }, "error body");
    lenient.check(apiErrorSchema, {}, "error body");
    expect([strict.bugs.length, lenient.bugs.length]).toEqual([1, 1]);
    expect(lines[0]).toMatch(/^\[server bug\] error body breaks its schema: error.code/);
  });
});
