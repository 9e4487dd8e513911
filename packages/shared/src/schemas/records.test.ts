import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { fixtures } from "../fixtures";
import { appConfigSchema, announcementSchema, downloadsSchema } from "./app";
import {
  authResultSchema,
  authTokensSchema,
  otpChannelsResponseSchema,
  otpRequestResponseSchema,
  sessionSchema,
  twoFactorChallengeSchema,
  twoFactorStatusSchema,
} from "./auth";
import {
  callJoinResponseSchema,
  callSchema,
  callsStateResponseSchema,
  callSystemPayloadSchema,
} from "./calls";
import {
  doriDetailsSchema,
  doriMemberSchema,
  doriPreviewSchema,
  doriSummarySchema,
  presenceSchema,
  receiptSchema,
} from "./chats";
import { healthSchema } from "./common";
import {
  deviceKeySchema,
  mediaUrlResponseSchema,
  presignResponseSchema,
  pushConfigResponseSchema,
  searchResponseSchema,
} from "./media";
import {
  attachmentSchema,
  envelopeSchema,
  historyResponseSchema,
  messageSchema,
  reactionSummarySchema,
} from "./messages";
import { meSchema, publicUserSchema } from "./users";

type Json = Record<string, unknown>;

// Every server record, with its fixture. All members of these records are required (an
// absent value is null), so dropping any one must fail.
const records: [string, z.ZodTypeAny, Json][] = [
  ["Attachment", attachmentSchema, fixtures.attachment],
  ["ReactionSummary", reactionSummarySchema, fixtures.reaction],
  ["Envelope", envelopeSchema, fixtures.envelope],
  ["Message", messageSchema, fixtures.message],
  ["history page", historyResponseSchema, fixtures.historyResponse],
  ["PublicUser", publicUserSchema, fixtures.publicUser],
  ["Me", meSchema, fixtures.me],
  ["DoriSummary", doriSummarySchema, fixtures.doriSummary],
  ["DoriMember", doriMemberSchema, fixtures.doriMember],
  ["DoriDetails", doriDetailsSchema, fixtures.doriDetails],
  ["DoriPreview", doriPreviewSchema, fixtures.doriPreview],
  ["Receipt", receiptSchema, fixtures.receipt],
  ["Presence", presenceSchema, fixtures.presence],
  ["AuthTokens", authTokensSchema, fixtures.authTokens],
  ["AuthResult", authResultSchema, fixtures.authResult],
  ["TwoFactorChallenge", twoFactorChallengeSchema, fixtures.twoFactorChallenge],
  ["OtpRequestResponse", otpRequestResponseSchema, fixtures.otpRequestResponse],
  ["OtpChannelsResponse", otpChannelsResponseSchema, fixtures.otpChannels],
  ["TwoFactorStatus", twoFactorStatusSchema, fixtures.twoFactorStatus],
  ["SessionInfo", sessionSchema, fixtures.session],
  ["DeviceKey", deviceKeySchema, fixtures.deviceKey],
  ["PresignResponse", presignResponseSchema, fixtures.presignResponse],
  ["file address", mediaUrlResponseSchema, fixtures.mediaUrl],
  ["SearchResponse", searchResponseSchema, fixtures.searchResponse],
  ["push configuration", pushConfigResponseSchema, fixtures.pushConfigResponse],
  ["Call", callSchema, fixtures.call],
  ["CallJoinResponse", callJoinResponseSchema, fixtures.callJoin],
  ["CallsStateResponse", callsStateResponseSchema, fixtures.callsState],
  ["CallSystemPayload", callSystemPayloadSchema, fixtures.callSystemPayload],
  ["Announcement", announcementSchema, fixtures.announcement],
  ["AppConfig", appConfigSchema, fixtures.appConfig],
  ["health", healthSchema, fixtures.health],
];

function without(record: Json, member: string): Json {
  const copy = { ...record };
  delete copy[member];
  return copy;
}

describe.each(records)("%s", (_, schema, fixture) => {
  it("reads its fixture unchanged", () => {
    expect(schema.parse(fixture)).toEqual(fixture);
  });

  it("drops members beyond its fields", () => {
    const read = schema.parse({ ...fixture, addedLater: { x: 1 } });
    expect(read).toEqual(fixture);
    expect(read).not.toHaveProperty("addedLater");
  });

  it.each(Object.keys(fixture))("refuses the record without %s", (member) => {
    expect(schema.safeParse(without(fixture, member)).success).toBe(false);
  });

  it.each([
    ["an array", [fixture]],
    ["null", null],
    ["a text", JSON.stringify(fixture)],
  ])("refuses %s in place of the object", (_, value) => {
    expect(schema.safeParse(value).success).toBe(false);
  });
});

const astral = (count: number) => "😀".repeat(count); // 2 UTF-16 units each

// Single faults in otherwise valid records: each one alone must make the record unreadable.
const refusals: [string, z.ZodTypeAny, Json][] = [
  ["a Message without replyTo", messageSchema, without(fixtures.message, "replyTo")],
  ["a Message with a version-0 id", messageSchema, { ...fixtures.message, id: "01900000-0000-0000-8000-0000000000a1" }],
  ["a Message whose createdAt has an offset", messageSchema, { ...fixtures.message, createdAt: "2024-05-01T10:00:00+03:00" }],
  ["a Message whose editedAt lacks seconds", messageSchema, { ...fixtures.message, editedAt: "2024-05-01T10:00Z" }],
  ["a Message of an unknown kind", messageSchema, { ...fixtures.message, kind: "sticker" }],
  ["a Message whose replyTo lacks deleted", messageSchema, { ...fixtures.message, replyTo: without(fixtures.message.replyTo as Json, "deleted") }],
  ["a Message whose forwardedFrom lacks messageId", messageSchema, { ...fixtures.message, forwardedFrom: { senderId: null } }],
  ["a Message whose attachment has a bad kind", messageSchema, { ...fixtures.message, attachments: [{ ...fixtures.attachment, kind: "gif" }] }],
  ["a Message whose senderId is missing", messageSchema, without(fixtures.message, "senderId")],
  ["an Attachment with a fractional size", attachmentSchema, { ...fixtures.attachment, size: 1.5 }],
  ["an Attachment whose width is a text", attachmentSchema, { ...fixtures.attachment, width: "1280" }],
  ["a ReactionSummary with a bad user id", reactionSummarySchema, { ...fixtures.reaction, userIds: ["user-1"] }],
  ["an Envelope ciphertext one past 65536", envelopeSchema, { ...fixtures.envelope, ciphertext: "A".repeat(65_537) }],
  ["an Envelope nonce one past 64", envelopeSchema, { ...fixtures.envelope, nonce: "A".repeat(65) }],
  ["an Envelope ciphertext with padding", envelopeSchema, { ...fixtures.envelope, ciphertext: "q83vEjRWeJA=" }],
  ["an Envelope ciphertext in standard base64", envelopeSchema, { ...fixtures.envelope, ciphertext: "q83v+/Ej" }],
  ["Me with an unknown linked provider", meSchema, { ...fixtures.me, linkedProviders: ["google", "github"] }],
  ["Me with a null phone", meSchema, { ...fixtures.me, phone: null }],
  ["a PublicUser whose lastSeenAt has an offset", publicUserSchema, { ...fixtures.publicUser, lastSeenAt: "2024-05-01T10:05:00-01:00" }],
  ["a DoriSummary of an unknown type", doriSummarySchema, { ...fixtures.doriSummary, type: "supergroup" }],
  ["a DoriSummary with an unknown role", doriSummarySchema, { ...fixtures.doriSummary, role: "guest" }],
  ["a DoriSummary whose peer lacks deleted", doriSummarySchema, { ...fixtures.doriSummary, peer: without(fixtures.publicUser, "deleted") }],
  ["a DoriSummary whose lastMessage is broken", doriSummarySchema, { ...fixtures.doriSummary, lastMessage: without(fixtures.message, "body") }],
  ["a DoriDetails without the summary's unreadCount", doriDetailsSchema, without(fixtures.doriDetails, "unreadCount")],
  ["a DoriPreview whose post is broken", doriPreviewSchema, { ...fixtures.doriPreview, posts: [{ ...fixtures.message, clientMsgId: "x" }] }],
  ["a Receipt with a bad read id", receiptSchema, { ...fixtures.receipt, lastReadId: "01900000-0000-7000-c000-0000000000a1" }],
  ["a TwoFactorChallenge with twoFactorRequired false", twoFactorChallengeSchema, { ...fixtures.twoFactorChallenge, twoFactorRequired: false }],
  ["a TwoFactorChallenge id of 19 characters", twoFactorChallengeSchema, { ...fixtures.twoFactorChallenge, challengeId: "c".repeat(19) }],
  ["a TwoFactorChallenge id of 129 characters", twoFactorChallengeSchema, { ...fixtures.twoFactorChallenge, challengeId: "c".repeat(129) }],
  ["an OtpRequestResponse with the asked-for channel auto", otpRequestResponseSchema, { ...fixtures.otpRequestResponse, channel: "auto" }],
  ["a PresignResponse with a relative upload address", presignResponseSchema, { ...fixtures.presignResponse, uploadUrl: "/upload/f1" }],
  ["a PresignResponse with a numeric header", presignResponseSchema, { ...fixtures.presignResponse, headers: { "content-length": 10 } }],
  ["a CallSystemPayload with a negative duration", callSystemPayloadSchema, { ...fixtures.callSystemPayload, durationSec: -1 }],
  ["a CallSystemPayload of another action", callSystemPayloadSchema, { ...fixtures.callSystemPayload, action: "call.ended" }],
  ["an Announcement text one past 500 (astral characters)", announcementSchema, { ...fixtures.announcement, text: `${astral(250)}x` }],
  ["an Announcement link one past 500", announcementSchema, { ...fixtures.announcement, link: "l".repeat(501) }],
  ["an Announcement of an unknown level", announcementSchema, { ...fixtures.announcement, level: "error" }],
  ["an AppConfig whose downloads lack android", appConfigSchema, { ...fixtures.appConfig, downloads: without(fixtures.appConfig.downloads, "android") }],
  ["an AppConfig whose downloads have a fifth key", appConfigSchema, { ...fixtures.appConfig, downloads: { ...fixtures.appConfig.downloads, linux: "https://x" } }],
  ["an AppConfig whose announcement is broken", appConfigSchema, { ...fixtures.appConfig, announcement: { ...fixtures.announcement, level: "loud" } }],
];

describe("refusals", () => {
  it.each(refusals)("refuses %s", (_, schema, value) => {
    expect(schema.safeParse(value).success).toBe(false);
  });
});

describe("limits count UTF-16 code units", () => {
  it.each([
    ["500 plain characters", "a".repeat(500), true],
    ["250 characters outside the BMP", astral(250), true],
    ["250 astral characters and one more", `${astral(250)}a`, false],
  ])("an Announcement text of %s", (_, text, valid) => {
    expect(announcementSchema.safeParse({ ...fixtures.announcement, text }).success).toBe(valid);
  });

  it("accepts an Envelope ciphertext of exactly 65536 units", () => {
    const value = { ...fixtures.envelope, ciphertext: "A".repeat(65_536) };
    expect(envelopeSchema.safeParse(value).success).toBe(true);
  });
});

describe("nullable members", () => {
  it.each([
    ["Message", messageSchema, { ...fixtures.message, senderId: null, body: null, replyTo: null, editedAt: "2024-05-01T10:01:00Z" }],
    ["DoriSummary", doriSummarySchema, { ...fixtures.doriSummary, peer: null, lastMessage: null, lastMessageAt: null, lastReadId: null }],
    ["Me", meSchema, { ...fixtures.me, username: null, email: null, linkedProviders: [] }],
    ["AppConfig", appConfigSchema, { ...fixtures.appConfig, latestVersion: null, minVersion: null, announcement: null }],
    ["push configuration", pushConfigResponseSchema, { fcm: { projectId: "p", applicationId: "a", apiKey: "k", senderId: "s" } }],
  ])("a %s accepts null or the value in them", (_, schema, value) => {
    expect(schema.parse(value)).toEqual(value);
  });
});

describe("AppConfig downloads", () => {
  it("keeps the strict key rule even though other objects drop extras", () => {
    expect(downloadsSchema.safeParse({ ...fixtures.appConfig.downloads }).success).toBe(true);
    expect(appConfigSchema.parse({ ...fixtures.appConfig, extra: 1 })).not.toHaveProperty("extra");
  });
});

describe("fixtures", () => {
  it("are frozen, so one test cannot change them for another", () => {
    expect(() => {
      (fixtures.message as { body: string | null }).body = "changed";
    }).toThrow(TypeError);
    expect(Object.isFrozen(fixtures.message.attachments[0])).toBe(true);
  });

  it("order message ids as strings by creation", () => {
    expect(fixtures.message.replyTo!.id < fixtures.message.id).toBe(true);
  });
});
