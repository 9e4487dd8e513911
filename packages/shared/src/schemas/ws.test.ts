import { describe, expect, it } from "vitest";
import { ERROR_CODES } from "../errors";
import { fixtures, ids } from "../fixtures";
import { clientEventSchema, serverEventSchema } from "./ws";

const serverFrames: Record<string, unknown>[] = [
  { type: "auth.ok", userId: ids.me, sessionId: ids.session },
  { type: "pong" },
  { type: "ack", clientMsgId: ids.clientMsg, message: fixtures.message },
  { type: "message.new", message: fixtures.message },
  { type: "message.updated", message: fixtures.message },
  { type: "message.deleted", doriId: ids.dori, messageId: ids.message },
  { type: "reaction.updated", doriId: ids.dori, messageId: ids.message, reactions: [fixtures.reaction] },
  { type: "receipt", doriId: ids.dori, userId: ids.peer, lastDeliveredId: ids.message, lastReadId: null },
  { type: "typing", doriId: ids.dori, userId: ids.peer },
  { type: "presence", userId: ids.peer, online: true, lastSeenAt: null },
  { type: "dori.updated", doriId: ids.dori },
  { type: "dori.removed", doriId: ids.dori },
  { type: "session.revoked", sessionId: ids.session },
  { type: "call.ring", call: fixtures.call },
  { type: "call.updated", call: fixtures.call },
  { type: "call.declined", doriId: ids.dori, callId: ids.call, userId: ids.peer },
  { type: "call.ended", doriId: ids.dori, callId: ids.call },
  { type: "app.config", config: fixtures.appConfig },
  { type: "error", code: "rate_limited", message: "slow down" },
  { type: "error", code: "forbidden", message: "no", ref: ids.clientMsg },
];

describe("ServerEvent", () => {
  it.each(serverFrames.map((frame) => [frame.type, frame] as const))("reads %s", (_, frame) => {
    expect(serverEventSchema.parse({ ...frame, seq: 7 })).toEqual(frame);
  });

  it("knows every listed type", () => {
    const types = new Set(serverFrames.map((frame) => frame.type));
    expect(types.size).toBe(19);
  });

  it.each([
    ["a type not listed", { type: "message.pinned", doriId: ids.dori }],
    ["no type", { doriId: ids.dori }],
    ["a type of another case", { type: "PONG" }],
    ["an error code outside the 28", { type: "error", code: "teapot", message: "x" }],
    ["an error without message", { type: "error", code: "internal" }],
    ["an error with a null ref", { type: "error", code: "internal", message: "x", ref: null }],
    ["an ack whose message is broken", { type: "ack", clientMsgId: ids.clientMsg, message: { ...fixtures.message, createdAt: "2024-05-01T10:00Z" } }],
    ["a receipt without lastReadId", { type: "receipt", doriId: ids.dori, userId: ids.peer, lastDeliveredId: null }],
    ["presence with a bad user id", { type: "presence", userId: "u1", online: true, lastSeenAt: null }],
    ["app.config whose downloads have a fifth key", { type: "app.config", config: { ...fixtures.appConfig, downloads: { ...fixtures.appConfig.downloads, linux: "x" } } }],
    ["an array", [{ type: "pong" }]],
    ["null", null],
  ])("refuses %s", (_, frame) => {
    expect(serverEventSchema.safeParse(frame).success).toBe(false);
  });

  it("takes every error code in an error frame", () => {
    for (const code of ERROR_CODES) {
      expect(serverEventSchema.safeParse({ type: "error", code, message: "m" }).success).toBe(true);
    }
  });
});

describe("ClientEvent", () => {
  it.each([
    ["auth", { type: "auth", accessToken: "a".repeat(10) }],
    ["ping", { type: "ping" }],
    ["message.send", { type: "message.send", doriId: ids.dori, message: fixtures.sendMessageBody }],
    ["typing", { type: "typing", doriId: ids.dori }],
    ["read", { type: "read", doriId: ids.dori, messageId: ids.message }],
    ["delivered", { type: "delivered", doriId: ids.dori, messageId: ids.message }],
  ])("reads %s", (_, frame) => {
    expect(clientEventSchema.safeParse(frame).success).toBe(true);
  });

  it("fills the message defaults of message.send", () => {
    const frame = clientEventSchema.parse({ type: "message.send", doriId: ids.dori, message: fixtures.sendMessageBody });
    expect(frame).toEqual({ type: "message.send", doriId: ids.dori, message: { ...fixtures.sendMessageBody, attachmentIds: [] } });
  });

  it.each([
    ["an access token of 9 characters", { type: "auth", accessToken: "a".repeat(9) }],
    ["an access token of 4097 characters", { type: "auth", accessToken: "a".repeat(4097) }],
    ["an empty message", { type: "message.send", doriId: ids.dori, message: { clientMsgId: ids.clientMsg } }],
    ["read without messageId", { type: "read", doriId: ids.dori }],
    ["a server-only type", { type: "pong" }],
  ])("refuses %s", (_, frame) => {
    expect(clientEventSchema.safeParse(frame).success).toBe(false);
  });
});
