// @vitest-environment node
import { QueryClient } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { call, seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import type { DevServer } from "../../../../devserver/src/server";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { REFRESH_KEY } from "../session";
import { memoryBinding, memoryStore, testPlatform } from "../testing/test-platform";
import { createServices, ME_KEY, services, type Services } from "./create-services";
import type { E2eeSeam, OutboxSeam } from "./seams";

const initialSession = useSession.getState();

function seams() {
  const outbox: OutboxSeam & { calls: string[] } = {
    calls: [],
    restore: async () => void outbox.calls.push("restore"),
    flush: async () => void outbox.calls.push("flush"),
    clear: async () => void outbox.calls.push("clear"),
  };
  const e2ee: E2eeSeam & { calls: string[] } = {
    calls: [],
    init: async () => void e2ee.calls.push("init"),
    reset: async () => void e2ee.calls.push("reset"),
  };
  return { outbox, e2ee };
}

let running: Services | undefined;

afterEach(() => {
  running?.realtime.stop();
  running = undefined;
  useSession.setState(initialSession, true);
  useRealtime.setState({ status: "idle" });
});

async function page(server: DevServer, stored: Record<string, string> = {}, boundTo: string | null = server.url) {
  const secure = memoryStore(stored);
  const host = testPlatform(secure.store);
  const queryClient = new QueryClient();
  const { outbox, e2ee } = seams();
  const binding = memoryBinding(boundTo);
  const built = createServices(host.platform, queryClient, {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    outbox,
    e2ee,
    binding,
    random: () => 0,
  });
  running = built;
  return { services: built, secure, host, queryClient, outbox, e2ee, binding };
}

const status = () => useSession.getState().status;
const online = () => vi.waitFor(() => expect(useRealtime.getState().status).toBe("online"), { timeout: 3000 });

describe("bootstrap", () => {
  it("ends signed out without a request when no token is stored", async () => {
    const server = await startTestServer();
    const p = await page(server);
    await p.services.bootstrap();
    expect(status()).toBe("signedOut");
    expect(useSession.getState().signedOutReason).toBeNull();
    expect(p.host.network.requests).toEqual([]);
  });

  it("renews the stored token, loads the account and goes online", async () => {
    const server = await startTestServer();
    const { me, tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    await p.services.bootstrap();
    expect(status()).toBe("ready");
    expect(useSession.getState().me?.id).toBe(me.id);
    expect(p.queryClient.getQueryData(ME_KEY)).toMatchObject({ id: me.id });
    expect(p.host.network.requests.map((r) => r.url.replace(server.url, ""))).toEqual(["/v1/auth/refresh", "/v1/me"]);
    expect(p.secure.values.get(REFRESH_KEY)).not.toBe(tokens.refreshToken);
    expect(p.e2ee.calls).toEqual(["init"]);
    await online();
    expect(p.outbox.calls).toEqual(expect.arrayContaining(["restore", "flush"]));
  });

  it("goes to onboarding when the account has no user name", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Без имени");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    await p.services.bootstrap();
    expect(status()).toBe("onboarding");
  });

  it("keeps everything through a network failure and opens one socket after a retry", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    p.host.network.offline = true;
    await expect(p.services.bootstrap()).rejects.toMatchObject({ code: "network", status: 0 });
    expect(status()).toBe("booting");
    expect(p.secure.values.get(REFRESH_KEY)).toBe(tokens.refreshToken);
    expect(p.outbox.calls).toEqual([]);
    p.host.network.offline = false;
    await p.services.bootstrap();
    await p.services.bootstrap();
    expect(status()).toBe("ready");
    await online();
    expect(p.host.sockets).toHaveLength(1);
  });

  it("keeps the offline screen when the secure store cannot be read", async () => {
    const server = await startTestServer();
    const p = await page(server, { [REFRESH_KEY]: "stored" });
    p.secure.fail.add("get");
    await expect(p.services.bootstrap()).rejects.toThrow("keychain is locked");
    expect(status()).toBe("booting");
  });

  it.each([
    { name: "a 503 on the account", op: "me.get", fault: { kind: "status", status: 503, code: "internal", message: "down" } },
    { name: "a 500 on the renewal", op: "auth.refresh", fault: { kind: "status", status: 500, code: "internal", message: "down" } },
  ] as const)("treats $name as passing: nothing is cleared", async ({ op, fault }) => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    server.control.failNext(op, fault);
    await expect(p.services.bootstrap()).rejects.toMatchObject({ status: fault.status });
    expect(status()).toBe("booting");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(true);
    expect(p.e2ee.calls).toEqual([]);
    expect(p.outbox.calls).toEqual([]);
  });

  it("signs out locally when the account answers 404", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken });
    server.control.failNext("me.get", { kind: "status", status: 404, code: "not_found", message: "gone" });
    await p.services.bootstrap();
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.e2ee.calls).toEqual(["reset"]);
    expect(p.outbox.calls).toEqual(["clear"]);
  });

  it("keeps the server's reason when the renewal is refused", async () => {
    const server = await startTestServer();
    const p = await page(server, { [REFRESH_KEY]: "a-token-the-server-never-issued" });
    await p.services.bootstrap();
    await vi.waitFor(() => expect(status()).toBe("signedOut"));
    expect(useSession.getState().signedOutReason).not.toBeNull();
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
  });

  it.each([
    { name: "another server", boundTo: "http://127.0.0.1:1" },
    { name: "no server", boundTo: null },
  ])("never sends a token recorded for $name, and clears what it left", async ({ boundTo }) => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: tokens.refreshToken }, boundTo);
    await p.services.bootstrap();
    expect(p.host.network.requests).toEqual([]);
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.e2ee.calls).toEqual(["reset"]);
  });
});

describe("signing out", () => {
  async function signedIn() {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    return { server, account, p };
  }

  it("clears the token, caches, outbox, keys and stops the socket, even with the server gone", async () => {
    const { p } = await signedIn();
    p.host.network.offline = true;
    await p.services.signOut();
    expect(status()).toBe("signedOut");
    expect(p.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(p.binding.value).toBeNull();
    expect(p.queryClient.getQueryData(ME_KEY)).toBeUndefined();
    expect(p.outbox.calls).toContain("clear");
    expect(p.e2ee.calls).toContain("reset");
    expect(p.services.realtime.current).toBe("idle");
  });

  it("finishes signing out when the token cannot be deleted, and reports the failure", async () => {
    const { p } = await signedIn();
    p.secure.fail.add("delete");
    await expect(p.services.signOut()).rejects.toThrow("keychain is locked");
    expect(status()).toBe("signedOut");
    expect(p.outbox.calls).toContain("clear");
    // The token left behind is tied to no server: the next start will not sign in with it.
    expect(p.binding.value).toBeNull();
  });

  it("signs out with session_revoked when the session is ended elsewhere, and a later sign-out keeps it", async () => {
    const { server, account, p } = await signedIn();
    const other = server.control.signIn(account.me.id, { deviceId: "other-device" });
    const ended = await call(server, "DELETE", `/v1/auth/sessions/${account.sessionId}`, { token: other.tokens.accessToken });
    expect(ended.status).toBeLessThan(300);
    await vi.waitFor(() => expect(status()).toBe("signedOut"), { timeout: 3000 });
    expect(useSession.getState().signedOutReason).toBe("session_revoked");
    await p.services.signOut();
    expect(useSession.getState().signedOutReason).toBe("session_revoked");
  });

  it("adopts a sign-in and starts one socket however often it completes", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const p = await page(server, {}, null);
    const result = { tokens: account.tokens, user: account.me, isNewUser: false, needsOnboarding: false };
    await p.services.completeSignIn(result);
    await p.services.completeSignIn(result);
    expect(status()).toBe("ready");
    expect(p.binding.value).toBe(server.url);
    await online();
    expect(p.host.sockets).toHaveLength(1);
  });
});

describe("realtime against the server", () => {
  it("acknowledges a sent message and reconnects after the server drops the socket", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна", "anna_k");
    const friend = server.control.seedUser({ phone: "+79120000999", displayName: "Борис" });
    const chat = server.control.seedChat({ type: "group", ownerId: account.me.id, memberIds: [friend.id], title: "Друзья" });
    const p = await page(server, { [REFRESH_KEY]: account.tokens.refreshToken });
    await p.services.bootstrap();
    await online();
    const clientMsgId = crypto.randomUUID();
    const stored = await p.services.realtime.sendMessage(chat.id, { clientMsgId, body: "привет", attachmentIds: [] });
    expect(stored).toMatchObject({ doriId: chat.id, body: "привет", clientMsgId });

    server.control.delay("ws:message.send", 2000);
    await expect(
      p.services.realtime.sendMessage(chat.id, { clientMsgId: crypto.randomUUID(), body: "медленно", attachmentIds: [] }, 100),
    ).rejects.toMatchObject({ message: "ack timeout" });
    server.control.clearSwitches();

    expect(server.control.dropSockets({ userId: account.me.id })).toBe(1);
    await vi.waitFor(() => expect(useRealtime.getState().status).not.toBe("online"));
    await online();
    expect(p.host.sockets).toHaveLength(2);
  });
});

it("services() throws before createServices", async () => {
  vi.resetModules();
  const fresh = await import("./create-services");
  expect(() => fresh.services()).toThrow("services are not initialised");
  expect(services).toBeTypeOf("function");
});
