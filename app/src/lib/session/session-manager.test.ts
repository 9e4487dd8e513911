import { describe, expect, it, vi } from "vitest";
import { ApiClient, createApi } from "../api";
import { errorAnswer, fakeHttp, jsonAnswer, type Reply } from "../testing/fake-http";
import { memoryBinding, memoryStore } from "../testing/test-platform";
import { REFRESH_KEY, SessionManager } from "./session-manager";

const SERVER = "http://server.test";
const NOW = Date.parse("2026-01-01T00:00:00Z");

function tokens(n: number, lifeMs = 900_000) {
  return {
    accessToken: `access-${n}`,
    accessExpiresAt: new Date(NOW + lifeMs).toISOString().replace(/\.\d+Z$/, "Z"),
    refreshToken: `refresh-${n}`,
    refreshExpiresAt: "2026-03-01T00:00:00Z",
  };
}

function setup(replies: Reply[], stored: Record<string, string> = { [REFRESH_KEY]: "refresh-0" }) {
  const { http, requests } = fakeHttp(...replies);
  const client = new ApiClient(SERVER, http);
  const api = createApi(client);
  const secure = memoryStore(stored);
  const binding = memoryBinding(SERVER);
  const onSignedOut = vi.fn();
  let now = NOW;
  const session = new SessionManager({
    api,
    store: secure.store,
    server: SERVER,
    binding,
    onSignedOut,
    now: () => now,
    locks: null,
  });
  const refreshes = () => requests.filter((r) => r.url.endsWith("/v1/auth/refresh"));
  return { session, api, secure, binding, onSignedOut, requests, refreshes, advance: (ms: number) => (now += ms) };
}

describe("SessionManager access token", () => {
  it.each([
    { left: 61_000, renews: false },
    { left: 60_000, renews: true },
    { left: 1_000, renews: true },
  ])("with $left ms of life left renews: $renews", async ({ left, renews }) => {
    const t = setup([jsonAnswer(200, tokens(2))]);
    await t.session.adopt(tokens(1, left));
    // The token at hand is the one a request may use without waiting; none once it is due.
    expect(t.session.heldAccessToken()).toBe(renews ? null : "access-1");
    const token = await t.session.getAccessToken();
    expect(token).toBe(renews ? "access-2" : "access-1");
    expect(t.refreshes()).toHaveLength(renews ? 1 : 0);
    expect(t.session.heldAccessToken()).toBe(token);
  });

  it("joins ten concurrent callers into one renewal and sends them all the same token", async () => {
    const me = { id: "00000000-0000-4000-8000-000000000001" };
    const replies: Reply[] = [jsonAnswer(200, tokens(1))];
    for (let i = 0; i < 10; i++) replies.push(jsonAnswer(200, me));
    const t = setup(replies);
    await Promise.all(Array.from({ length: 10 }, () => t.api.client.request("GET", "/v1/me")));
    expect(t.refreshes()).toHaveLength(1);
    const sent = t.requests.filter((r) => r.url.endsWith("/v1/me")).map((r) => r.headers?.Authorization);
    expect(sent).toEqual(Array(10).fill("Bearer access-1"));
    expect(t.secure.values.get(REFRESH_KEY)).toBe("refresh-1");
  });

  it("makes a call refused with 401 wait for the running renewal and repeat once", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const t = setup([
      errorAnswer(401, "unauthorized"),
      async () => {
        await gate;
        return jsonAnswer(200, tokens(2));
      },
      jsonAnswer(200, { ok: true }),
    ] as unknown as Reply[]);
    await t.session.adopt(tokens(1));
    const call = t.api.client.request("GET", "/v1/me");
    await vi.waitFor(() => expect(t.refreshes()).toHaveLength(1));
    const joined = t.session.refresh();
    release();
    await expect(call).resolves.toEqual({ ok: true });
    await expect(joined).resolves.toBe("access-2");
    expect(t.refreshes()).toHaveLength(1);
    expect(t.requests.at(-1)?.headers?.Authorization).toBe("Bearer access-2");
  });
});

describe("SessionManager renewal failures", () => {
  it("signs out with the server's code when the refresh token is refused", async () => {
    const t = setup([errorAnswer(401, "refresh_reused")]);
    const waiting = [t.session.getAccessToken(), t.session.refresh(true)];
    await expect(Promise.all(waiting)).resolves.toEqual([null, null]);
    expect(t.secure.values.has(REFRESH_KEY)).toBe(false);
    expect(t.binding.value).toBeNull();
    expect(t.onSignedOut).toHaveBeenCalledExactlyOnceWith("refresh_reused");
  });

  it.each([
    { name: "a 503", reply: errorAnswer(503, "internal") },
    { name: "a network failure", reply: new Error("Connection refused") },
    { name: "an answer that is not a token pair", reply: jsonAnswer(200, { accessToken: 1 }) },
  ])("keeps the stored token after $name", async ({ reply }) => {
    const t = setup([reply]);
    await expect(t.session.getAccessToken()).rejects.toBeDefined();
    expect(t.secure.values.get(REFRESH_KEY)).toBe("refresh-0");
    expect(t.onSignedOut).not.toHaveBeenCalled();
  });

  it("offers the rotated token at the next renewal when the store refused to keep it", async () => {
    const t = setup([jsonAnswer(200, tokens(1, 30_000)), jsonAnswer(200, tokens(2))]);
    t.secure.fail.add("set");
    await expect(t.session.getAccessToken()).resolves.toBe("access-1");
    expect(t.secure.values.get(REFRESH_KEY)).toBe("refresh-0");
    t.secure.fail.clear();
    await expect(t.session.getAccessToken()).resolves.toBe("access-2");
    const offered = t.refreshes().map((r) => JSON.parse(r.body ?? "{}").refreshToken);
    expect(offered).toEqual(["refresh-0", "refresh-1"]);
    expect(t.secure.values.get(REFRESH_KEY)).toBe("refresh-2");
  });

  it("never offers a token recorded for another server", async () => {
    const t = setup([]);
    t.binding.value = "http://other.test";
    await expect(t.session.getAccessToken()).resolves.toBeNull();
    expect(t.requests).toEqual([]);
  });

  it("answers null without a request when nothing is stored", async () => {
    const t = setup([], {});
    await expect(t.session.getAccessToken()).resolves.toBeNull();
    expect(t.requests).toEqual([]);
  });
});

describe("SessionManager ending from this side", () => {
  it("gives the held token for the logout, then none to anyone and renews nothing, until a new session", async () => {
    const t = setup([]);
    await t.session.adopt(tokens(1));
    await expect(t.session.end()).resolves.toBe("access-1");
    expect(t.session.heldAccessToken()).toBeNull();
    await expect(t.session.getAccessToken()).rejects.toMatchObject({ status: 401, code: "unauthorized", message: "signed out" });
    await expect(t.session.refresh(true)).resolves.toBeNull();
    expect(t.requests).toEqual([]);
    t.session.reopen();
    await expect(t.session.getAccessToken()).resolves.toBe("access-1");
    t.session.end();
    await t.session.adopt(tokens(2));
    await expect(t.session.getAccessToken()).resolves.toBe("access-2");
  });

  it.each([
    { name: "renewed", reply: jsonAnswer(200, tokens(2)), token: "access-2", signedOut: [] },
    { name: "refused", reply: errorAnswer(401, "session_revoked"), token: null, signedOut: [["session_revoked"]] },
    { name: "unreachable", reply: new Error("Connection refused"), token: null, signedOut: [] },
  ])("without a token at hand gives the logout one $name", async ({ reply, token, signedOut }) => {
    const t = setup([reply]);
    await expect(t.session.end()).resolves.toBe(token);
    expect(t.refreshes()).toHaveLength(1);
    expect(t.onSignedOut.mock.calls).toEqual(signedOut);
    expect(t.session.heldAccessToken()).toBeNull();
  });
});

describe("SessionManager storage", () => {
  it("reports a stored session after adopt and none after clear", async () => {
    const t = setup([], {});
    expect(await t.session.hasSession()).toBe(false);
    await t.session.adopt(tokens(1));
    expect(await t.session.hasSession()).toBe(true);
    expect(t.session.belongsToServer()).toBe(true);
    await t.session.clear();
    expect(await t.session.hasSession()).toBe(false);
  });

  it("renews under the lock when Web Locks are offered", async () => {
    const { http } = fakeHttp(jsonAnswer(200, tokens(1)));
    const request = vi.fn((_name: string, _options: unknown, run: () => Promise<unknown>) => run());
    const session = new SessionManager({
      api: createApi(new ApiClient(SERVER, http)),
      store: memoryStore({ [REFRESH_KEY]: "refresh-0" }).store,
      server: SERVER,
      binding: memoryBinding(SERVER),
      onSignedOut: () => {},
      now: () => NOW,
      locks: { request } as never,
    });
    await expect(session.getAccessToken()).resolves.toBe("access-1");
    expect(request).toHaveBeenCalledWith("vexo.session.refresh", { mode: "exclusive" }, expect.any(Function));
  });
});
