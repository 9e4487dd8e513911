import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { ids } from "../fixtures";
import { visitBodySchema } from "./app";
import {
  emailLinkBodySchema,
  googleExchangeBodySchema,
  googleStartBodySchema,
  otpRequestBodySchema,
  otpResendBodySchema,
  otpVerifyBodySchema,
  phoneChangeConfirmBodySchema,
  phoneChangeStartBodySchema,
  refreshBodySchema,
  twoFactorVerifyBodySchema,
} from "./auth-requests";
import { startCallBodySchema } from "./calls";
import {
  addMembersBodySchema,
  createDoriBodySchema,
  presenceQuerySchema,
  updateDoriBodySchema,
  updateMemberBodySchema,
  updateMyDoriSettingsBodySchema,
  userSearchQuerySchema,
} from "./chat-requests";
import {
  presignAttachmentBodySchema,
  presignAvatarBodySchema,
  registerDeviceKeyBodySchema,
  registerPushTokenBodySchema,
  searchQuerySchema,
  setAvatarBodySchema,
} from "./media-requests";
import {
  cursorQuerySchema,
  editMessageBodySchema,
  forwardBodySchema,
  historyQuerySchema,
  mediaQuerySchema,
} from "./message-requests";
import { deleteAccountBodySchema, updateProfileBodySchema } from "./user-requests";

function messages(schema: z.ZodTypeAny, value: unknown): string[] {
  const result = schema.safeParse(value);
  return result.success ? [] : result.error.issues.map((issue) => issue.message);
}

const uuids = (count: number) =>
  Array.from({ length: count }, (_, i) => `01900000-0000-7000-8000-${i.toString(16).padStart(12, "0")}`);

const phone = "+7 912 345-67-89";
const e164 = "+79123456789";
const device = { deviceId: "device-0123456789" };
const challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

describe("sign-in bodies", () => {
  it("reads a code request with the phone in E.164 and the default channel", () => {
    expect(otpRequestBodySchema.parse({ phone, deviceId: device.deviceId })).toEqual({
      phone: e164,
      deviceId: device.deviceId,
      channel: "auto",
    });
  });

  it("reads a resend with the request's id and the asked channel", () => {
    const body = { requestId: ids.otpRequest, phone: e164, deviceId: device.deviceId, channel: "telegram" };
    expect(otpResendBodySchema.parse(body)).toEqual(body);
  });

  it("reads a verification with the device filled in", () => {
    expect(otpVerifyBodySchema.parse({ requestId: ids.otpRequest, phone, code: "123456", device })).toEqual({
      requestId: ids.otpRequest,
      phone: e164,
      code: "123456",
      device: { ...device, deviceName: "", os: "", appVersion: "" },
    });
  });

  it.each([
    ["a national phone", otpRequestBodySchema, { phone: "8 912 345 67 89", deviceId: device.deviceId }, "invalid_phone"],
    ["a captcha token of 2049", otpRequestBodySchema, { phone, deviceId: device.deviceId, turnstileToken: "t".repeat(2049) }, undefined],
    ["a channel outside auto, telegram, sms", otpRequestBodySchema, { phone, deviceId: device.deviceId, channel: "console" }, undefined],
    ["a resend without requestId", otpResendBodySchema, { phone, deviceId: device.deviceId }, undefined],
    ["a five-digit code", otpVerifyBodySchema, { requestId: ids.otpRequest, phone, code: "12345", device }, "otp_format"],
    ["a verification without device", otpVerifyBodySchema, { requestId: ids.otpRequest, phone, code: "123456" }, undefined],
    ["a challenge id of 19", twoFactorVerifyBodySchema, { challengeId: "c".repeat(19), code: "123456", device }, undefined],
    ["a bad two-step code", twoFactorVerifyBodySchema, { challengeId: "c".repeat(20), code: "12345", device }, "two_factor_code"],
    ["a refresh token of 19", refreshBodySchema, { refreshToken: "r".repeat(19) }, undefined],
    ["a refresh token of 257", refreshBodySchema, { refreshToken: "r".repeat(257) }, undefined],
    ["a PKCE challenge of 42", googleStartBodySchema, { codeChallenge: challenge.slice(1), mode: "login", platform: "desktop" }, "pkce_challenge"],
    ["a PKCE challenge with padding", googleStartBodySchema, { codeChallenge: `${challenge.slice(1)}=`, mode: "login", platform: "desktop" }, "pkce_challenge"],
    ["an unknown start mode", googleStartBodySchema, { codeChallenge: challenge, mode: "signup", platform: "desktop" }, undefined],
    ["a relative web origin", googleStartBodySchema, { codeChallenge: challenge, mode: "link", platform: "web", webOrigin: "/app" }, undefined],
    ["a PKCE verifier of 42", googleExchangeBodySchema, { ticket: "t".repeat(20), codeVerifier: verifier.slice(1) }, "pkce_verifier"],
    ["a PKCE verifier of 129", googleExchangeBodySchema, { ticket: "t".repeat(20), codeVerifier: "v".repeat(129) }, "pkce_verifier"],
    ["a PKCE verifier with a plus", googleExchangeBodySchema, { ticket: "t".repeat(20), codeVerifier: `${verifier}+` }, "pkce_verifier"],
    ["a ticket of 19", googleExchangeBodySchema, { ticket: "t".repeat(19), codeVerifier: verifier }, undefined],
    ["a new phone in national form", phoneChangeStartBodySchema, { newPhone: "89123456789", deviceId: device.deviceId }, "invalid_phone"],
    ["a phone-change confirmation with a bad id", phoneChangeConfirmBodySchema, { changeId: "x", code: "123456" }, undefined],
  ] as const)("refuse %s", (_, schema, value, issue) => {
    const found = messages(schema, value);
    expect(found.length).toBeGreaterThan(0);
    if (issue !== undefined) expect(found).toContain(issue);
  });

  it.each([
    ["a start made for linking from the web", googleStartBodySchema, { codeChallenge: challenge, mode: "link", platform: "web", webOrigin: "https://web.example.com" }],
    ["an exchange without a device", googleExchangeBodySchema, { ticket: "t".repeat(20), codeVerifier: verifier }],
    ["an exchange with the verifier's longest form", googleExchangeBodySchema, { ticket: "t".repeat(128), codeVerifier: "a.b_c~d-".repeat(16), device }],
  ] as const)("accept %s", (_, schema, value) => {
    expect(schema.safeParse(value).success).toBe(true);
  });
});

describe("e-mail address", () => {
  it.each(["bob@example.com", "o'neil.b+tag@mail.example.co", "a_b-c@x-y.example.org", "1@2.io"])(
    "accepts %s",
    (email) => {
      expect(emailLinkBodySchema.safeParse({ email }).success).toBe(true);
    },
  );

  it.each([
    ["a local part ending in an apostrophe", "bob'@example.com"],
    ["a leading dot", ".bob@example.com"],
    ["two dots in a row", "bo..b@example.com"],
    ["a dot before @", "bob.@example.com"],
    ["no top-level label", "bob@localhost"],
    ["a one-letter top-level label", "bob@example.c"],
    ["a digit in the last label", "bob@example.c0m"],
    ["a label starting with a dash", "bob@-example.com"],
    ["no @", "bob.example.com"],
    ["255 characters", `${"b".repeat(243)}@example.com`],
  ])("refuses %s", (_, email) => {
    expect(emailLinkBodySchema.safeParse({ email }).success).toBe(false);
  });

  it("accepts 254 characters", () => {
    expect(emailLinkBodySchema.safeParse({ email: `${"b".repeat(242)}@example.com` }).success).toBe(true);
  });
});

describe("update bodies", () => {
  it.each([
    ["UpdateProfileBody", updateProfileBodySchema],
    ["UpdateDoriBody", updateDoriBodySchema],
    ["my chat settings", updateMyDoriSettingsBodySchema],
  ] as const)("%s with no known member is refused with empty_update", (_, schema) => {
    expect(messages(schema, {})).toEqual(["empty_update"]);
    expect(messages(schema, { nickname: "x", color: "red" })).toEqual(["empty_update"]);
  });

  it.each([
    ["a profile clearing only the bio", updateProfileBodySchema, { bio: null }],
    ["a profile hiding last seen", updateProfileBodySchema, { hideLastSeen: false }],
    ["a chat made private", updateDoriBodySchema, { username: null }],
    ["a chat without description", updateDoriBodySchema, { description: null }],
    ["settings unmuting a chat", updateMyDoriSettingsBodySchema, { mutedUntil: null }],
    ["settings unpinning a chat", updateMyDoriSettingsBodySchema, { pinned: false }],
  ] as const)("accepts %s", (_, schema, value) => {
    expect(schema.parse(value)).toEqual(value);
  });

  it("cuts the profile's texts and keeps only its five fields", () => {
    expect(
      updateProfileBodySchema.parse({
        username: " alice ",
        displayName: " Алиса ",
        bio: "  о себе ",
        avatarUrl: " https://cdn.example.com/a.png ",
        phone: "+79123456789",
      }),
    ).toEqual({ username: "alice", displayName: "Алиса", bio: "о себе", avatarUrl: "https://cdn.example.com/a.png" });
  });

  it.each([
    ["a bio of 161", updateProfileBodySchema, { bio: "b".repeat(161) }],
    ["an avatar address of 1025", updateProfileBodySchema, { avatarUrl: `https://x.example/${"a".repeat(1007)}` }],
    ["a relative avatar address", updateProfileBodySchema, { avatarUrl: "/a.png" }],
    ["a null display name", updateProfileBodySchema, { displayName: null }],
    ["a null hideLastSeen", updateProfileBodySchema, { hideLastSeen: null }],
    ["a bad user name", updateProfileBodySchema, { username: "al__ce" }],
    ["a chat title that is blank", updateDoriBodySchema, { title: "   " }],
    ["a description of 513", updateDoriBodySchema, { description: "d".repeat(513) }],
    ["a mute time with an offset", updateMyDoriSettingsBodySchema, { mutedUntil: "2024-05-01T10:00:00+03:00" }],
  ] as const)("refuses %s", (_, schema, value) => {
    expect(schema.safeParse(value).success).toBe(false);
  });

  it("accepts an avatar address of exactly 1024", () => {
    const avatarUrl = `https://x.example/${"a".repeat(1006)}`;
    expect(avatarUrl).toHaveLength(1024);
    expect(updateProfileBodySchema.safeParse({ avatarUrl }).success).toBe(true);
  });
});

describe("CreateDoriBody", () => {
  it.each([
    ["a direct chat", { type: "direct", userId: ids.peer }, { type: "direct", userId: ids.peer }],
    ["a group of 499 invited members", { type: "group", title: " Команда ", memberIds: uuids(499) }, { type: "group", title: "Команда", memberIds: uuids(499) }],
    ["a group with no members given", { type: "group", title: "Команда" }, { type: "group", title: "Команда", memberIds: [] }],
    ["a private channel without user name", { type: "channel", title: "Новости" }, { type: "channel", title: "Новости", isPublic: false }],
    ["a public channel with user name", { type: "channel", title: "Новости", isPublic: true, username: "news_ch" }, { type: "channel", title: "Новости", isPublic: true, username: "news_ch" }],
  ])("reads %s", (_, value, expected) => {
    expect(createDoriBodySchema.parse(value)).toEqual(expected);
  });

  it("refuses a group of 500 invited members: the creator is the 500th", () => {
    expect(createDoriBodySchema.safeParse({ type: "group", title: "T", memberIds: uuids(500) }).success).toBe(false);
  });

  it("refuses a public channel without user name on the member username", () => {
    const result = createDoriBodySchema.safeParse({ type: "channel", title: "Новости", isPublic: true });
    expect(result.success).toBe(false);
    expect(result.error?.issues).toEqual([
      expect.objectContaining({ path: ["username"], message: "public_channel_needs_username" }),
    ]);
  });

  it.each([
    ["no type", { title: "T" }],
    ["an unknown type", { type: "supergroup", title: "T" }],
    ["a title of 129 (with an emoji)", { type: "group", title: `${"t".repeat(127)}😀` }],
    ["a direct chat without userId", { type: "direct" }],
    ["a channel description of 513", { type: "channel", title: "T", description: "d".repeat(513) }],
  ])("refuses %s", (_, value) => {
    expect(createDoriBodySchema.safeParse(value).success).toBe(false);
  });
});

describe("members and roles", () => {
  it.each([
    [addMembersBodySchema, { userIds: uuids(1) }, true],
    [addMembersBodySchema, { userIds: uuids(500) }, true],
    [addMembersBodySchema, { userIds: [] }, false],
    [addMembersBodySchema, { userIds: uuids(501) }, false],
    [updateMemberBodySchema, { role: "admin" }, true],
    [updateMemberBodySchema, { role: "moderator" }, false],
  ] as const)("%#", (schema, value, valid) => {
    expect(schema.safeParse(value).success).toBe(valid);
  });
});

describe("queries", () => {
  it("splits presence ids at commas and drops empty pieces", () => {
    const [a, b] = uuids(2);
    expect(presenceQuerySchema.parse({ userIds: `${a},,${b},` })).toEqual({ userIds: [a, b] });
  });

  it.each([
    ["an empty text", ""],
    ["commas only", ",,"],
    ["a bad piece", `${ids.peer},nope`],
    ["101 ids", uuids(101).join(",")],
  ])("refuses presence ids of %s", (_, userIds) => {
    expect(presenceQuerySchema.safeParse({ userIds }).success).toBe(false);
  });

  it("accepts 100 presence ids", () => {
    expect(presenceQuerySchema.parse({ userIds: uuids(100).join(",") }).userIds).toHaveLength(100);
  });

  it.each([
    ["absent", undefined, 50],
    ["a text", "20", 20],
    ["a number", 100, 100],
    ["the smallest", "1", 1],
  ])("reads a history limit given as %s", (_, limit, expected) => {
    expect(historyQuerySchema.parse(limit === undefined ? {} : { limit }).limit).toBe(expected);
  });

  it.each([
    ["0", "0"],
    ["101", "101"],
    ["an empty text (reads as 0)", ""],
    ["a non-numeric text", "ten"],
    ["a fraction", "2.5"],
  ])("refuses a history limit of %s", (_, limit) => {
    expect(historyQuerySchema.safeParse({ limit }).success).toBe(false);
  });

  it.each([
    ["media", mediaQuerySchema, { tab: "voice" }, { tab: "voice", limit: 50 }],
    ["plain pages", cursorQuerySchema, { before: ids.message }, { before: ids.message, limit: 50 }],
    ["message search", searchQuerySchema, { q: " привет " }, { q: "привет", limit: 30 }],
    ["message search in one chat", searchQuerySchema, { q: "hi", doriId: ids.dori, limit: "50" }, { q: "hi", doriId: ids.dori, limit: 50 }],
    ["user search", userSearchQuerySchema, { q: " al " }, { q: "al" }],
  ] as const)("reads %s with its defaults", (_, schema, value, expected) => {
    expect(schema.parse(value)).toEqual(expected);
  });

  it.each([
    ["a media tab of images", mediaQuerySchema, { tab: "image" }],
    ["a history cursor that is not a uuid", historyQuerySchema, { before: "latest" }],
    ["a message search of one character after cutting", searchQuerySchema, { q: " a " }],
    ["a message search limit of 51", searchQuerySchema, { q: "hi", limit: "51" }],
    ["a message search of 129", searchQuerySchema, { q: "q".repeat(129) }],
    ["a blank user search", userSearchQuerySchema, { q: "  " }],
    ["a user search of 65", userSearchQuerySchema, { q: "q".repeat(65) }],
  ] as const)("refuses %s", (_, schema, value) => {
    expect(schema.safeParse(value).success).toBe(false);
  });
});

describe("message bodies", () => {
  it.each([
    [editMessageBodySchema, { body: "new text" }, true],
    [editMessageBodySchema, { body: "e".repeat(4097) }, false],
    [forwardBodySchema, { messageIds: uuids(50), toDoriIds: uuids(20) }, true],
    [forwardBodySchema, { messageIds: uuids(51), toDoriIds: uuids(1) }, false],
    [forwardBodySchema, { messageIds: uuids(1), toDoriIds: uuids(21) }, false],
    [forwardBodySchema, { messageIds: [], toDoriIds: uuids(1) }, false],
  ] as const)("%#", (schema, value, valid) => {
    expect(schema.safeParse(value).success).toBe(valid);
  });
});

describe("keys, files and push bodies", () => {
  const presign = { fileName: " photo.jpg ", mime: "image/jpeg", size: 1 };

  it("reads a presign with blanks cut and encrypted defaulting to false", () => {
    expect(presignAttachmentBodySchema.parse(presign)).toEqual({ ...presign, fileName: "photo.jpg", encrypted: false });
  });

  it.each([
    ["a size of 0", { size: 0 }],
    ["a size one past 100 MiB", { size: 104_857_601 }],
    ["a width of 20001", { width: 20_001 }],
    ["a height of 0", { height: 0 }],
    ["a note one past 60 minutes", { durationMs: 3_600_001 }],
    ["an unknown kind", { kind: "sticker" }],
    ["a blank file name", { fileName: "  " }],
    ["a file name of 256", { fileName: "f".repeat(256) }],
    ["a media type of 2", { mime: "a/" }],
  ])("refuses a presign with %s", (_, change) => {
    expect(presignAttachmentBodySchema.safeParse({ ...presign, ...change }).success).toBe(false);
  });

  it.each([
    ["a character outside the set", "AAAA*"],
    ["129 characters", "A".repeat(129)],
  ])("refuses a waveform with %s as waveform_format", (_, waveform) => {
    expect(messages(presignAttachmentBodySchema, { ...presign, waveform })).toEqual(["waveform_format"]);
  });

  it("accepts a note presign at its limits", () => {
    const note = { ...presign, kind: "voice", durationMs: 3_600_000, waveform: "Az09+/=_-".repeat(14).slice(0, 128), width: 20_000, height: 1 };
    expect(presignAttachmentBodySchema.safeParse(note).success).toBe(true);
  });

  it.each([
    [{ mime: "image/png", size: 5_242_880 }, true],
    [{ mime: "image/webp", size: 1 }, true],
    [{ mime: "image/svg+xml", size: 10 }, false],
    [{ mime: "image/jpeg", size: 5_242_881 }, false],
    [{ mime: "image/gif", size: 0 }, false],
  ])("avatar presign %j", (value, valid) => {
    expect(presignAvatarBodySchema.safeParse(value).success).toBe(valid);
  });

  it.each([
    ["a key of 43 base64url characters", { deviceId: "device-01", publicKey: "A".repeat(43) }, []],
    ["a key of 44", { deviceId: "device-01", publicKey: "A".repeat(44) }, ["x25519_public_key"]],
    ["a key in standard base64", { deviceId: "device-01", publicKey: `${"A".repeat(42)}+` }, ["x25519_public_key"]],
  ])("device key with %s", (_, value, expected) => {
    expect(messages(registerDeviceKeyBodySchema, value)).toEqual(expected);
  });

  it.each([
    [{ key: "k".repeat(10) }, true],
    [{ key: "k".repeat(9) }, false],
    [{ key: "k".repeat(257) }, false],
  ])("avatar key %#", (value, valid) => {
    expect(setAvatarBodySchema.safeParse(value).success).toBe(valid);
  });

  it("reads a push token with the platform fcm filled in and refuses another", () => {
    expect(registerPushTokenBodySchema.parse({ token: " token-0123 " })).toEqual({ token: "token-0123", platform: "fcm" });
    expect(registerPushTokenBodySchema.safeParse({ token: "token-0123", platform: "apns" }).success).toBe(false);
    expect(registerPushTokenBodySchema.safeParse({ token: " short " }).success).toBe(false);
  });
});

describe("other bodies", () => {
  it("start call defaults to audio", () => {
    expect(startCallBodySchema.parse({})).toEqual({ kind: "audio" });
    expect(startCallBodySchema.safeParse({ kind: "screen" }).success).toBe(false);
  });

  it.each([
    [visitBodySchema, { page: "app" }, true],
    [visitBodySchema, { page: "site", ref: "r".repeat(512) }, true],
    [visitBodySchema, { page: "app", ref: "r".repeat(513) }, false],
    [visitBodySchema, { page: "store" }, false],
    [deleteAccountBodySchema, { confirm: "DELETE" }, true],
    [deleteAccountBodySchema, { confirm: "delete" }, false],
    [deleteAccountBodySchema, {}, false],
  ] as const)("%#", (schema, value, valid) => {
    expect(schema.safeParse(value).success).toBe(valid);
  });
});
