import { describe, expect, it } from "vitest";
import { call, seededAccount, startTestServer } from "../testing/harness";

describe("the journal of answered calls", () => {
  it("lists each REST call once answered, with its status and whether it carried a token, and nothing else", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    expect((await call(server, "GET", "/v1/me", { token: anna.token })).status).toBe(200);
    expect((await call(server, "GET", "/v1/me")).status).toBe(401);
    await fetch(`${server.url}/v1/me`, { method: "OPTIONS" });
    server.control.failNext("me.get", { kind: "drop" });
    await expect(call(server, "GET", "/v1/me", { token: anna.token })).rejects.toThrow();
    expect((await call(server, "POST", "/v1/auth/logout", { token: anna.token })).status).toBe(204);
    expect(server.control.answeredCalls()).toEqual([
      { method: "GET", path: "/v1/me", status: 200, withToken: true },
      { method: "GET", path: "/v1/me", status: 401, withToken: false },
      { method: "POST", path: "/v1/auth/logout", status: 204, withToken: true },
    ]);
  });
});
