import type { SocketConnection, SocketHandlers } from "@/platform";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RealtimeClient, type RealtimeOptions } from "./client";
import type { RealtimeStatus } from "./status";

// A scripted host: every connectSocket opens a fake socket the test drives by hand.

const USER = "00000000-0000-4000-8000-000000000001";
const SESSION = "00000000-0000-4000-8000-000000000002";
const DORI = "00000000-0000-4000-8000-000000000003";
const MSG_ID = "00000000-0000-4000-8000-0000000000a1";

interface FakeSocket {
  handlers: SocketHandlers;
  sent: unknown[];
  closed: boolean;
  serve(frame: unknown): void;
  drop(code: number): void;
}

function harness(overrides: Partial<RealtimeOptions> = {}) {
  const sockets: FakeSocket[] = [];
  const statuses: RealtimeStatus[] = [];
  const connectAt: number[] = [];
  let failConnects = 0;
  const connectSocket = vi.fn(async (_url: string, handlers: SocketHandlers): Promise<SocketConnection> => {
    connectAt.push(Date.now());
    if (failConnects > 0) {
      failConnects -= 1;
      throw new Error("connection refused");
    }
    const socket: FakeSocket = {
      handlers,
      sent: [],
      closed: false,
      serve: (frame) => handlers.onMessage(JSON.stringify(frame)),
      drop: (code) => handlers.onClose(code, ""),
    };
    sockets.push(socket);
    return {
      send: (data) => socket.sent.push(JSON.parse(data)),
      close: () => {
        socket.closed = true;
      },
    };
  });
  const onAuthFailure = vi.fn();
  const onEvent = vi.fn();
  const client = new RealtimeClient({
    url: "ws://server.test/v1/ws",
    platform: { connectSocket },
    getToken: async () => "access-token-1",
    onEvent,
    onStatus: (status) => statuses.push(status),
    onAuthFailure,
    random: () => 0,
    ...overrides,
  });
  const last = () => sockets.at(-1)!;
  return {
    client,
    sockets,
    statuses,
    connectAt,
    connectSocket,
    onAuthFailure,
    onEvent,
    last,
    failNext: (n: number) => (failConnects = n),
    authOk: () => last().serve({ type: "auth.ok", userId: USER, sessionId: SESSION }),
  };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("RealtimeClient connection", () => {
  it("writes only the auth frame until auth.ok, then goes online", async () => {
    const h = harness();
    h.client.start();
    await settle();
    expect(h.client.current).toBe("connecting");
    expect(h.client.send({ type: "typing", doriId: DORI })).toBe(false);
    expect(h.last().sent).toEqual([{ type: "auth", accessToken: "access-token-1" }]);
    h.authOk();
    expect(h.statuses).toEqual(["connecting", "online"]);
    expect(h.onEvent).toHaveBeenCalledWith(expect.objectContaining({ type: "auth.ok" }));
  });

  it("waits the back-off between failed connects, growing per attempt", async () => {
    const h = harness();
    h.failNext(8);
    const start = Date.now();
    h.client.start();
    await vi.advanceTimersByTimeAsync(60_000);
    const waits = h.connectAt.slice(0, 9).map((at, i, all) => (i === 0 ? at - start : at - all[i - 1]!));
    expect(waits).toEqual([0, 250, 500, 1000, 2000, 4000, 8000, 15000, 15000]);
  });

  it("resets the back-off after auth.ok", async () => {
    const h = harness();
    h.failNext(3);
    h.client.start();
    await vi.advanceTimersByTimeAsync(10_000);
    h.authOk();
    const before = Date.now();
    h.last().drop(1006);
    expect(h.client.current).toBe("offline");
    await vi.advanceTimersByTimeAsync(249);
    expect(h.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.connectAt.at(-1)! - before).toBe(250);
  });

  it("reconnects at once on the window's online event while offline", async () => {
    const h = harness();
    h.failNext(4);
    h.client.start();
    await vi.advanceTimersByTimeAsync(2_000);
    const calls = h.connectSocket.mock.calls.length;
    window.dispatchEvent(new Event("online"));
    await settle();
    expect(h.connectSocket.mock.calls.length).toBe(calls + 1);
    h.authOk();
    window.dispatchEvent(new Event("online"));
    await settle();
    expect(h.connectSocket.mock.calls.length).toBe(calls + 1);
  });

  it("takes a connection that delivers nothing for a heartbeat window as dead", async () => {
    const h = harness();
    h.client.start();
    await settle();
    h.authOk();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(h.last().sent.at(-1)).toEqual({ type: "ping" });
    h.last().serve({ type: "pong" });
    await vi.advanceTimersByTimeAsync(25_000);
    expect(h.client.current).toBe("online");
    // No pong to the second ping: the next tick closes the socket and reconnects.
    await vi.advanceTimersByTimeAsync(25_000);
    expect(h.sockets[0]!.closed).toBe(true);
    expect(h.statuses.at(-1)).toBe("offline");
    await vi.advanceTimersByTimeAsync(250);
    expect(h.sockets).toHaveLength(2);
    // A late close of the dead socket does not disturb the new connection.
    h.sockets[0]!.drop(1006);
    expect(h.client.current).toBe("connecting");
  });

  it("ignores frames that are not JSON or break their schema", async () => {
    const h = harness();
    h.client.start();
    await settle();
    h.last().handlers.onMessage("not json");
    h.last().serve({ type: "auth.ok", userId: "nope" });
    expect(h.onEvent).not.toHaveBeenCalled();
    expect(h.client.current).toBe("connecting");
  });
});

describe("RealtimeClient close codes", () => {
  it("stops and reports once on 4403", async () => {
    const h = harness();
    h.client.start();
    await settle();
    h.authOk();
    h.last().drop(4403);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.client.current).toBe("idle");
    expect(h.onAuthFailure).toHaveBeenCalledOnce();
    expect(h.sockets).toHaveLength(1);
  });

  it("renews the token on 4401 and offers the new one at the next attempt", async () => {
    let n = 0;
    const refreshToken = vi.fn(async () => `access-token-${++n + 1}`);
    const h = harness({ getToken: async () => `access-token-${n + 1}`, refreshToken });
    h.client.start();
    await settle();
    h.last().drop(4401);
    await settle();
    expect(refreshToken).toHaveBeenCalledOnce();
    expect(h.client.current).toBe("offline");
    await vi.advanceTimersByTimeAsync(250);
    expect(h.last().sent[0]).toEqual({ type: "auth", accessToken: "access-token-2" });
    // A second refusal waits longer: no tight loop on a server that keeps refusing.
    h.last().drop(4401);
    await vi.advanceTimersByTimeAsync(499);
    expect(h.sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.last().sent[0]).toEqual({ type: "auth", accessToken: "access-token-3" });
  });

  it.each([
    { name: "no token is left", refresh: async () => null, status: "idle", failures: 1 },
    { name: "the renewal fails", refresh: async () => Promise.reject(new Error("offline")), status: "offline", failures: 0 },
  ])("on 4401 when $name", async ({ refresh, status, failures }) => {
    const h = harness({ refreshToken: refresh });
    h.client.start();
    await settle();
    h.last().drop(4401);
    await settle();
    expect(h.client.current).toBe(status);
    expect(h.onAuthFailure).toHaveBeenCalledTimes(failures);
  });

  it.each([4400, 4408, 1000, 1005, 1006])("reconnects after the back-off on %i", async (code) => {
    const h = harness();
    h.client.start();
    await settle();
    h.last().drop(code);
    expect(h.client.current).toBe("offline");
    await vi.advanceTimersByTimeAsync(250);
    expect(h.sockets).toHaveLength(2);
  });

  it("stops and reports when there is no token to connect with", async () => {
    const h = harness({ getToken: async () => null });
    h.client.start();
    await settle();
    expect(h.connectSocket).not.toHaveBeenCalled();
    expect(h.client.current).toBe("idle");
    expect(h.onAuthFailure).toHaveBeenCalledOnce();
  });

  it("gives up an attempt that finishes after stop", async () => {
    let release!: (token: string) => void;
    const h = harness({ getToken: () => new Promise((resolve) => (release = resolve)) });
    h.client.start();
    await settle();
    h.client.stop();
    release("access-token-1");
    await settle();
    expect(h.connectSocket).not.toHaveBeenCalled();
    expect(h.client.current).toBe("idle");
  });
});

describe("RealtimeClient acknowledgements", () => {
  const body = (id: string) => ({ clientMsgId: id, body: "hi", attachmentIds: [] });

  async function online() {
    const h = harness();
    h.client.start();
    await settle();
    h.authOk();
    return h;
  }

  it("rejects at once while not online", async () => {
    const h = harness();
    await expect(h.client.sendMessage(DORI, body(MSG_ID))).rejects.toMatchObject({
      status: 0,
      code: "network",
      message: "realtime is offline",
    });
  });

  it("rejects after 15 s without an ack, and a late ack resolves nothing", async () => {
    const h = await online();
    const sent = h.client.sendMessage(DORI, body(MSG_ID));
    const outcome = expect(sent).rejects.toMatchObject({ code: "network", message: "ack timeout" });
    await vi.advanceTimersByTimeAsync(14_999);
    h.last().serve({ type: "pong" });
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(h.last().sent).toContainEqual({ type: "message.send", doriId: DORI, message: body(MSG_ID) });
  });

  it("rejects with the server's code for an error frame naming it, and every pending on stop", async () => {
    const h = await online();
    const refused = h.client.sendMessage(DORI, body(MSG_ID));
    const other = "00000000-0000-4000-8000-0000000000a2";
    const waiting = h.client.sendMessage(DORI, body(other));
    h.last().serve({ type: "error", code: "forbidden", message: "no", ref: MSG_ID });
    h.last().serve({ type: "error", code: "internal", message: "unrelated" });
    await expect(refused).rejects.toMatchObject({ status: 400, code: "forbidden", message: "no" });
    h.client.stop();
    await expect(waiting).rejects.toMatchObject({ status: 0, message: "connection closed" });
    expect(h.statuses.filter((s) => s === "idle")).toHaveLength(1);
  });
});
