import { WS_CLOSE } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { call, seededAccount, startTestServer, TestSocket } from "../testing/harness";

const clientMsgId = "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b";

async function twoInAGroup() {
  const server = await startTestServer();
  const anna = seededAccount(server, "Анна");
  const boris = seededAccount(server, "Борис");
  const chat = server.control.seedChat({ type: "group", title: "Команда", ownerId: anna.me.id, memberIds: [boris.me.id] });
  return { server, anna, boris, chat };
}

describe("socket protocol", () => {
  it("authenticates, answers ping, acknowledges a send and fans it out to every member socket", async () => {
    const { server, anna, boris, chat } = await twoInAGroup();
    const annaSocket = await TestSocket.open(server.wsUrl);
    annaSocket.send({ type: "auth", accessToken: anna.token });
    expect(await annaSocket.next("auth.ok")).toEqual({ type: "auth.ok", userId: anna.me.id, sessionId: anna.sessionId });
    annaSocket.send({ type: "ping" });
    await annaSocket.next("pong");

    const annaSecond = await TestSocket.signedIn(server.wsUrl, server.control.signIn(anna.me.id).tokens.accessToken);
    const borisSocket = await TestSocket.signedIn(server.wsUrl, boris.token);

    annaSocket.send({ type: "message.send", doriId: chat.id, message: { clientMsgId, body: "Привет", attachmentIds: [] } });
    const ack = await annaSocket.next("ack");
    expect(ack.clientMsgId).toBe(clientMsgId);
    expect(ack.message).toMatchObject({ doriId: chat.id, senderId: anna.me.id, clientMsgId, kind: "text", body: "Привет" });

    for (const socket of [borisSocket, annaSecond, annaSocket]) {
      expect((await socket.next("message.new")).message.id).toBe(ack.message.id);
    }

    // The same client id again is the same message: acknowledged again, stored and announced once.
    annaSocket.send({ type: "message.send", doriId: chat.id, message: { clientMsgId, body: "Привет", attachmentIds: [] } });
    expect((await annaSocket.next("ack")).message.id).toBe(ack.message.id);
    const history = await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: boris.token });
    expect(history.body.items.filter((m: { kind: string }) => m.kind === "text")).toHaveLength(1);
    annaSocket.send({ type: "ping" });
    await annaSocket.next("pong");
    expect(borisSocket.pending().filter((f) => (f as { type: string }).type === "message.new")).toEqual([]);
  });

  it("answers a refused send with an error frame naming the client id", async () => {
    const server = await startTestServer();
    const owner = seededAccount(server, "Канал");
    const reader = seededAccount(server, "Читатель");
    const channel = server.control.seedChat({ type: "channel", title: "Новости", ownerId: owner.me.id, memberIds: [reader.me.id] });
    const socket = await TestSocket.signedIn(server.wsUrl, reader.token);
    socket.send({ type: "message.send", doriId: channel.id, message: { clientMsgId, body: "можно?" } });
    expect(await socket.next("error")).toMatchObject({ code: "forbidden", ref: clientMsgId });
  });

  it.each([
    ["an unknown token", () => "vxa_not-a-token-at-all", WS_CLOSE.unauthorized],
    ["a token of a revoked session", "revoked", WS_CLOSE.sessionRevoked],
    ["an expired token", "expired", WS_CLOSE.unauthorized],
  ] as const)("closes the socket for %s", async (_, kind, code) => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    if (kind === "revoked") await call(server, "POST", "/v1/auth/logout", { token: account.token });
    if (kind === "expired") server.control.advanceClock(10 * 60_000);
    const socket = await TestSocket.open(server.wsUrl);
    socket.send({ type: "auth", accessToken: typeof kind === "function" ? kind() : account.token });
    expect((await socket.closed).code).toBe(code);
  });

  it("closes with 4408 when no auth frame comes in time", async () => {
    const server = await startTestServer({ wsAuthTimeoutMs: 100 });
    const socket = await TestSocket.open(server.wsUrl);
    expect((await socket.closed).code).toBe(WS_CLOSE.authTimeout);
  });

  it.each([
    ["text that is not JSON", "{nope"],
    ["a frame of an unknown type", { type: "shout" }],
    ["a frame before auth", { type: "ping" }],
    ["an auth frame with a short token", { type: "auth", accessToken: "short" }],
    ["a binary frame", Buffer.from("{}")],
  ])("closes with 4400 for %s", async (_, frame) => {
    const server = await startTestServer();
    const socket = await TestSocket.open(server.wsUrl);
    if (Buffer.isBuffer(frame)) socket.ws.send(frame, { binary: true });
    else socket.send(frame);
    expect((await socket.closed).code).toBe(WS_CLOSE.protocolError);
  });

  it("closes with 4400 for a malformed frame after auth, and for a second auth", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    for (const frame of [{ type: "message.send", doriId: "x" }, { type: "auth", accessToken: account.token }]) {
      const socket = await TestSocket.signedIn(server.wsUrl, account.token);
      socket.send(frame);
      expect((await socket.closed).code).toBe(WS_CLOSE.protocolError);
    }
  });

  it("tells a revoked session's sockets, closes them with 4403 and leaves other sessions alone", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const other = server.control.signIn(account.me.id);
    const ended = await TestSocket.signedIn(server.wsUrl, account.token);
    const kept = await TestSocket.signedIn(server.wsUrl, other.tokens.accessToken);

    await call(server, "DELETE", `/v1/auth/sessions/${account.sessionId}`, { token: other.tokens.accessToken });
    expect(await ended.next("session.revoked")).toEqual({ type: "session.revoked", sessionId: account.sessionId });
    expect((await ended.closed).code).toBe(WS_CLOSE.sessionRevoked);
    kept.send({ type: "ping" });
    await kept.next("pong");
    expect(kept.pending()).toEqual([]);
  });

  it("relays typing to the other members and read marks as receipts to everyone", async () => {
    const { server, anna, boris, chat } = await twoInAGroup();
    const annaSocket = await TestSocket.signedIn(server.wsUrl, anna.token);
    const borisSocket = await TestSocket.signedIn(server.wsUrl, boris.token);
    const { id: messageId } = server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: "Прочти" });

    borisSocket.send({ type: "typing", doriId: chat.id });
    expect(await annaSocket.next("typing")).toEqual({ type: "typing", doriId: chat.id, userId: boris.me.id });

    // Receipts reach the reader's own sockets too: that is how its other devices learn of it.
    borisSocket.send({ type: "delivered", doriId: chat.id, messageId });
    for (const socket of [annaSocket, borisSocket]) {
      expect(await socket.next("receipt")).toMatchObject({ userId: boris.me.id, lastDeliveredId: messageId, lastReadId: null });
    }
    borisSocket.send({ type: "read", doriId: chat.id, messageId });
    for (const socket of [annaSocket, borisSocket]) {
      expect(await socket.next("receipt")).toMatchObject({ userId: boris.me.id, lastReadId: messageId });
    }
    expect(borisSocket.pending().some((f) => (f as { type: string }).type === "typing")).toBe(false);

    const list = await call(server, "GET", "/v1/chats", { token: boris.token });
    expect(list.body.chats[0]).toMatchObject({ unreadCount: 0, lastReadId: messageId });
  });

  it("announces presence to chat partners as sockets come and go", async () => {
    const { server, anna, boris } = await twoInAGroup();
    const annaSocket = await TestSocket.signedIn(server.wsUrl, anna.token);
    const borisSocket = await TestSocket.signedIn(server.wsUrl, boris.token);
    expect(await annaSocket.next("presence")).toMatchObject({ userId: boris.me.id, online: true });

    const online = await call(server, "GET", `/v1/presence?userIds=${boris.me.id}%2C${anna.me.id}`, { token: anna.token });
    expect(online.body.presence.map((p: { online: boolean }) => p.online)).toEqual([true, true]);

    borisSocket.close();
    const offline = await annaSocket.next("presence");
    expect(offline).toMatchObject({ userId: boris.me.id, online: false });
    expect(offline.lastSeenAt).not.toBeNull();
  });

  it("drops sockets without a close frame when switched to", async () => {
    const server = await startTestServer();
    const account = seededAccount(server, "Анна");
    const socket = await TestSocket.signedIn(server.wsUrl, account.token);
    expect(server.control.dropSockets({ userId: account.me.id })).toBe(1);
    expect((await socket.closed).code).toBe(1006);
  });

  it("fails, drops and delays socket operations when switched to", async () => {
    const { server, anna, chat } = await twoInAGroup();
    const socket = await TestSocket.signedIn(server.wsUrl, anna.token);
    server.control.failNext("ws:message.send", { kind: "status", status: 429, code: "rate_limited", message: "slow down" });
    socket.send({ type: "message.send", doriId: chat.id, message: { clientMsgId, body: "раз" } });
    expect(await socket.next("error")).toEqual({ type: "error", code: "rate_limited", message: "slow down", ref: clientMsgId });

    server.control.delay("ws:message.send", 150);
    const sent = Date.now();
    socket.send({ type: "message.send", doriId: chat.id, message: { clientMsgId, body: "раз" } });
    await socket.next("ack");
    expect(Date.now() - sent).toBeGreaterThanOrEqual(140);

    server.control.failNext("ws:ping", { kind: "drop" });
    socket.send({ type: "ping" });
    expect((await socket.closed).code).toBe(1006);
  });

  it("holds an authentication when switched to, and the socket gets no events meanwhile", async () => {
    const server = await startTestServer({ wsAuthTimeoutMs: 5000 });
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const chat = server.control.seedChat({ type: "group", title: "Команда", ownerId: anna.me.id, memberIds: [boris.me.id] });
    server.control.delay("ws:auth", 300);
    const socket = await TestSocket.open(server.wsUrl);
    socket.send({ type: "auth", accessToken: anna.token });
    await new Promise((done) => setTimeout(done, 100));
    server.control.seedMessage({ doriId: chat.id, senderId: boris.me.id, body: "пока ждал" });
    await socket.next("auth.ok");
    socket.send({ type: "ping" });
    await socket.next("pong");
    expect(socket.pending().some((f) => (f as { type: string }).type === "message.new")).toBe(false);
  });

  it("refuses upgrades on other paths", async () => {
    const server = await startTestServer();
    await expect(TestSocket.open(server.wsUrl.replace("/v1/ws", "/v1/other"))).rejects.toThrow();
  });
});
