import { callSystemPayloadSchema } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { RING_TIMEOUT_MS } from "./calls";
import type { DevServer } from "./server";
import { TestSocket, call, seededAccount, startTestServer } from "./testing/harness";

// Calls on the development server: the ring fan-out to every member's sessions, joins and
// leaves as the participant list, the end of a call and its record in the chat, and the join
// answer's token.

async function setting(type: "direct" | "group", options: Parameters<typeof startTestServer>[0] = {}) {
  const server = await startTestServer(options);
  const anna = seededAccount(server, "Анна");
  const boris = seededAccount(server, "Борис");
  const vera = seededAccount(server, "Вера");
  const members = type === "direct" ? [boris.me.id] : [boris.me.id, vera.me.id];
  const chat = server.control.seedChat({ type, ownerId: anna.me.id, memberIds: members, title: type === "group" ? "Команда" : "" });
  const sockets = {
    anna: await TestSocket.signedIn(server.wsUrl, anna.token),
    boris: await TestSocket.signedIn(server.wsUrl, boris.token),
    vera: await TestSocket.signedIn(server.wsUrl, vera.token),
  };
  return { server, anna, boris, vera, chat, sockets };
}

const start = (server: DevServer, doriId: string, token: string, kind = "audio") =>
  call(server, "POST", `/v1/chats/${doriId}/call`, { token, body: { kind } });
const act = (server: DevServer, doriId: string, token: string, what: "join" | "leave" | "decline") =>
  call(server, "POST", `/v1/chats/${doriId}/call/${what}`, { token });

function claims(token: string): Record<string, unknown> {
  const [, payload] = token.split(".");
  return JSON.parse(Buffer.from(payload!, "base64url").toString()) as Record<string, unknown>;
}

describe("starting a call", () => {
  it("rings every member's sessions, the caller's own included, and answers the media address and a token", async () => {
    const s = await setting("group");
    const started = await start(s.server, s.chat.id, s.anna.token, "video");
    expect(started.status).toBe(200);
    expect(started.body.call).toMatchObject({ doriId: s.chat.id, kind: "video", startedBy: s.anna.me.id, participants: [s.anna.me.id] });
    expect(started.body.url).toBe(`${s.server.wsUrl.replace("/v1/ws", "")}/media`);
    expect(claims(started.body.token)).toMatchObject({
      sub: `${s.anna.me.id}.${s.anna.sessionId}`,
      name: "Анна",
      metadata: JSON.stringify({ userId: s.anna.me.id }),
      video: { room: started.body.call.id, roomJoin: true },
    });
    for (const socket of Object.values(s.sockets)) {
      expect((await socket.next("call.ring")).call).toEqual(started.body.call);
    }
  });

  it("joins the call already running in the chat instead of starting a second one", async () => {
    const s = await setting("group");
    const first = await start(s.server, s.chat.id, s.anna.token);
    const second = await start(s.server, s.chat.id, s.boris.token, "video");
    expect(second.body.call.id).toBe(first.body.call.id);
    expect(second.body.call.participants).toEqual([s.anna.me.id, s.boris.me.id]);
    expect((await s.sockets.vera.next("call.updated")).call.participants).toEqual([s.anna.me.id, s.boris.me.id]);
  });

  it("lists running calls in the user's chats only, and says when calls are off", async () => {
    const s = await setting("group");
    const outsider = seededAccount(s.server, "Гость");
    await start(s.server, s.chat.id, s.anna.token);
    expect((await call(s.server, "GET", "/v1/calls", { token: s.vera.token })).body).toMatchObject({ enabled: true, calls: [{ doriId: s.chat.id }] });
    expect((await call(s.server, "GET", "/v1/calls", { token: outsider.token })).body).toEqual({ enabled: true, calls: [] });
    s.server.control.setCallsEnabled(false);
    expect((await call(s.server, "GET", "/v1/calls", { token: s.vera.token })).body).toEqual({ enabled: false, calls: [] });
    const refused = await start(s.server, s.chat.id, s.anna.token);
    expect([refused.status, refused.body.error.code]).toEqual([503, "calls_unavailable"]);
  });

  it.each([
    ["a chat the user is not in", "outsider", 404, "not_found"],
    ["a channel", "channel", 403, "forbidden"],
  ])("refuses %s", async (_, which, status, code) => {
    const s = await setting("group");
    const outsider = seededAccount(s.server, "Гость");
    const channel = s.server.control.seedChat({ type: "channel", ownerId: s.anna.me.id, title: "Новости" });
    const reply =
      which === "outsider" ? await start(s.server, s.chat.id, outsider.token) : await start(s.server, channel.id, s.anna.token);
    expect([reply.status, reply.body.error.code]).toEqual([status, code]);
  });
});

describe("the life of a direct call", () => {
  it("an answer updates everyone, a hang-up ends it with a record of its length", async () => {
    const s = await setting("direct");
    const started = await start(s.server, s.chat.id, s.anna.token);
    await s.sockets.boris.next("call.ring");
    const joined = await act(s.server, s.chat.id, s.boris.token, "join");
    expect(joined.body.call.participants).toEqual([s.anna.me.id, s.boris.me.id]);
    expect(claims(joined.body.token).sub).toBe(`${s.boris.me.id}.${s.boris.sessionId}`);
    expect((await s.sockets.anna.next("call.updated")).call.participants).toEqual([s.anna.me.id, s.boris.me.id]);

    s.server.control.advanceClock(65_000);
    expect((await act(s.server, s.chat.id, s.boris.token, "leave")).status).toBe(204);
    expect(await s.sockets.anna.next("call.ended")).toEqual({ type: "call.ended", doriId: s.chat.id, callId: started.body.call.id });
    const record = (await s.sockets.anna.next("message.new")).message;
    expect(record).toMatchObject({ kind: "system", senderId: s.anna.me.id });
    expect(callSystemPayloadSchema.parse(JSON.parse(record.body!))).toEqual({ action: "call", kind: "audio", durationSec: 65, missed: false });
    expect(s.server.control.runningCall(s.chat.id)).toBeNull();
  });

  it("a decline by the callee tells every member and ends the call as missed", async () => {
    const s = await setting("direct");
    const started = await start(s.server, s.chat.id, s.anna.token);
    expect((await act(s.server, s.chat.id, s.boris.token, "decline")).status).toBe(204);
    for (const socket of [s.sockets.anna, s.sockets.boris]) {
      expect(await socket.next("call.declined")).toEqual({
        type: "call.declined",
        doriId: s.chat.id,
        callId: started.body.call.id,
        userId: s.boris.me.id,
      });
      await socket.next("call.ended");
    }
    const record = (await s.sockets.anna.next("message.new")).message;
    expect(JSON.parse(record.body!)).toEqual({ action: "call", kind: "audio", durationSec: 0, missed: true });
  });

  it("rings out unanswered after 45 s as a missed call", async () => {
    const s = await setting("direct");
    await start(s.server, s.chat.id, s.anna.token);
    s.server.control.advanceClock(RING_TIMEOUT_MS - 1000);
    expect(s.server.control.runningCall(s.chat.id)).not.toBeNull();
    s.server.control.advanceClock(1000);
    await s.sockets.boris.next("call.ended");
    expect(JSON.parse((await s.sockets.boris.next("message.new")).message.body!)).toMatchObject({ missed: true });
    const late = await act(s.server, s.chat.id, s.boris.token, "join");
    expect([late.status, late.body.error.code]).toEqual([404, "not_found"]);
  });
});

describe("a group call", () => {
  it("goes on through a decline and a leave, and ends when the last one leaves", async () => {
    const s = await setting("group");
    await start(s.server, s.chat.id, s.anna.token);
    await act(s.server, s.chat.id, s.boris.token, "join");
    await act(s.server, s.chat.id, s.vera.token, "decline");
    await s.sockets.anna.next("call.declined");
    expect(s.server.control.runningCall(s.chat.id)?.participants).toEqual([s.anna.me.id, s.boris.me.id]);
    await act(s.server, s.chat.id, s.anna.token, "leave");
    expect(s.server.control.runningCall(s.chat.id)?.participants).toEqual([s.boris.me.id]);
    await act(s.server, s.chat.id, s.boris.token, "leave");
    expect(s.server.control.runningCall(s.chat.id)).toBeNull();
    await s.sockets.vera.next("call.ended");
  });

  it("keeps a user in the call while another of their sessions is still in it", async () => {
    const s = await setting("group");
    const phone = s.server.control.signIn(s.anna.me.id, { deviceId: "anna-phone" });
    await start(s.server, s.chat.id, s.anna.token);
    await act(s.server, s.chat.id, s.boris.token, "join");
    await act(s.server, s.chat.id, phone.tokens.accessToken, "join");
    await act(s.server, s.chat.id, s.anna.token, "leave");
    expect(s.server.control.runningCall(s.chat.id)?.participants).toEqual([s.anna.me.id, s.boris.me.id]);
    // A second leave of a session that is no longer in the call changes nothing.
    expect((await act(s.server, s.chat.id, s.anna.token, "leave")).status).toBe(204);
    expect(s.server.control.runningCall(s.chat.id)?.participants).toEqual([s.anna.me.id, s.boris.me.id]);
  });
});
