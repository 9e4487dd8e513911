import { ZodError } from "zod";
import { describe, expect, it, vi } from "vitest";
import { answer, errorAnswer, fakeHttp, jsonAnswer } from "@/lib/testing/fake-http";
import { ApiClient } from "./client";
import { type Api, createApi } from "./endpoints";

const BASE = "https://api.example.test";
const ID = "0190a6b2-3c4d-7e8f-9a0b-1c2d3e4f5a6b";
const USER = "1f0e2d3c-4b5a-4968-8776-655443322110";
const DEVICE = { deviceId: "device-0001", deviceName: "Linux 12", os: "linux", appVersion: "0.3.0" };
const ENVELOPE = { recipientDeviceId: ID, senderDeviceId: USER, ciphertext: "abc", nonce: "def" };

interface Row {
  name: string;
  call: (api: Api) => Promise<unknown>;
  method: string;
  /** Path and query after the base URL. */
  url: string;
  token: boolean;
  body?: unknown;
  /** Whether the answer is read with a schema. */
  reads: boolean;
}

const row = (
  name: string,
  call: Row["call"],
  method: string,
  url: string,
  extra: { token?: boolean; body?: unknown; reads?: boolean } = {},
): Row => ({ name, call, method, url, token: extra.token ?? true, body: extra.body, reads: extra.reads ?? true });

const ROWS: Row[] = [
  row("auth.otpChannels", (a) => a.auth.otpChannels(), "GET", "/v1/auth/otp/channels", { token: false }),
  row("auth.requestOtp", (a) => a.auth.requestOtp({ phone: "+4915112345678", deviceId: "device-0001" }), "POST", "/v1/auth/otp/request", {
    token: false,
    body: { phone: "+4915112345678", deviceId: "device-0001" },
  }),
  row(
    "auth.resendOtp",
    (a) => a.auth.resendOtp({ requestId: ID, phone: "+4915112345678", deviceId: "device-0001", channel: "sms" }),
    "POST",
    "/v1/auth/otp/resend",
    { token: false, body: { requestId: ID, phone: "+4915112345678", deviceId: "device-0001", channel: "sms" } },
  ),
  row("auth.verifyOtp", (a) => a.auth.verifyOtp({ requestId: ID, phone: "+4915112345678", code: "123456", device: DEVICE }), "POST", "/v1/auth/otp/verify", {
    token: false,
    body: { requestId: ID, phone: "+4915112345678", code: "123456", device: DEVICE },
  }),
  row("auth.verifyTwoFactor", (a) => a.auth.verifyTwoFactor({ challengeId: "c".repeat(20), code: "ABCD-1234", device: DEVICE }), "POST", "/v1/auth/2fa/verify", {
    token: false,
    body: { challengeId: "c".repeat(20), code: "ABCD-1234", device: DEVICE },
  }),
  row("auth.refresh", (a) => a.auth.refresh("r".repeat(40)), "POST", "/v1/auth/refresh", { token: false, body: { refreshToken: "r".repeat(40) } }),
  row("auth.logout", (a) => a.auth.logout(), "POST", "/v1/auth/logout", { reads: false }),
  row("auth.sessions", (a) => a.auth.sessions(), "GET", "/v1/auth/sessions"),
  row("auth.revokeSession", (a) => a.auth.revokeSession(ID), "DELETE", `/v1/auth/sessions/${ID}`, { reads: false }),
  row("auth.revokeOthers", (a) => a.auth.revokeOthers(), "POST", "/v1/auth/sessions/revoke-others", { reads: false }),
  row("auth.googleStart", (a) => a.auth.googleStart({ codeChallenge: "x".repeat(43), mode: "login", platform: "desktop" }), "POST", "/v1/auth/oauth/google/start", {
    body: { codeChallenge: "x".repeat(43), mode: "login", platform: "desktop" },
  }),
  row("auth.googleExchange", (a) => a.auth.googleExchange({ ticket: "t".repeat(20), codeVerifier: "v".repeat(43) }), "POST", "/v1/auth/oauth/google/exchange", {
    token: false,
    body: { ticket: "t".repeat(20), codeVerifier: "v".repeat(43) },
  }),

  row("me.get", (a) => a.me.get(), "GET", "/v1/me"),
  row("me.update", (a) => a.me.update({ bio: null }), "PATCH", "/v1/me", { body: { bio: null } }),
  row("me.remove", (a) => a.me.remove(), "DELETE", "/v1/me", { body: { confirm: "DELETE" }, reads: false }),
  row("me.usernameAvailable", (a) => a.me.usernameAvailable("alice"), "GET", "/v1/users/username-available?username=alice"),
  row("me.linkEmail", (a) => a.me.linkEmail("a@b.example"), "POST", "/v1/me/email", { body: { email: "a@b.example" } }),
  row("me.unlinkGoogle", (a) => a.me.unlinkGoogle(), "DELETE", "/v1/me/identities/google", { reads: false }),
  row("me.twoFactor.status", (a) => a.me.twoFactor.status(), "GET", "/v1/me/2fa"),
  row("me.twoFactor.setup", (a) => a.me.twoFactor.setup(), "POST", "/v1/me/2fa/setup"),
  row("me.twoFactor.enable", (a) => a.me.twoFactor.enable("123456"), "POST", "/v1/me/2fa/enable", { body: { code: "123456" } }),
  row("me.twoFactor.disable", (a) => a.me.twoFactor.disable("123456"), "POST", "/v1/me/2fa/disable", { body: { code: "123456" }, reads: false }),
  row("me.twoFactor.backupCodes", (a) => a.me.twoFactor.backupCodes("123456"), "POST", "/v1/me/2fa/backup-codes", { body: { code: "123456" } }),
  row("me.startPhoneChange", (a) => a.me.startPhoneChange("+4915112345678", "device-0001"), "POST", "/v1/me/phone/change/start", {
    body: { newPhone: "+4915112345678", deviceId: "device-0001" },
  }),
  row("me.confirmOldPhone", (a) => a.me.confirmOldPhone(ID, "123456"), "POST", "/v1/me/phone/change/confirm-old", { body: { changeId: ID, code: "123456" } }),
  row("me.confirmNewPhone", (a) => a.me.confirmNewPhone(ID, "123456"), "POST", "/v1/me/phone/change/confirm-new", { body: { changeId: ID, code: "123456" } }),

  row("users.search", (a) => a.users.search("ann lee"), "GET", "/v1/users/search?q=ann+lee"),
  row("users.get", (a) => a.users.get(USER), "GET", `/v1/users/${USER}`),
  row("users.presence", (a) => a.users.presence([ID, USER]), "GET", `/v1/presence?userIds=${ID}%2C${USER}`),

  row("chats.list", (a) => a.chats.list(), "GET", "/v1/chats"),
  row("chats.get", (a) => a.chats.get(ID), "GET", `/v1/chats/${ID}`),
  row("chats.create", (a) => a.chats.create({ type: "direct", userId: USER }), "POST", "/v1/chats", { body: { type: "direct", userId: USER } }),
  row("chats.update", (a) => a.chats.update(ID, { title: "Team" }), "PATCH", `/v1/chats/${ID}`, { body: { title: "Team" } }),
  row("chats.updateMine", (a) => a.chats.updateMine(ID, { mutedUntil: null, pinned: true }), "PATCH", `/v1/chats/${ID}/me`, {
    body: { pinned: true, mutedUntil: null },
  }),
  row("chats.media", (a) => a.chats.media(ID, { tab: "voice", limit: 30 }), "GET", `/v1/chats/${ID}/media?tab=voice&limit=30`),
  row("chats.join", (a) => a.chats.join(ID), "POST", `/v1/chats/${ID}/join`),
  row("chats.resetInviteLink", (a) => a.chats.resetInviteLink(ID), "POST", `/v1/chats/${ID}/invite-link`),
  row("chats.addMembers", (a) => a.chats.addMembers(ID, [USER]), "POST", `/v1/chats/${ID}/members`, { body: { userIds: [USER] } }),
  row("chats.removeMember", (a) => a.chats.removeMember(ID, USER), "DELETE", `/v1/chats/${ID}/members/${USER}`, { reads: false }),
  row("chats.setRole", (a) => a.chats.setRole(ID, USER, "admin"), "PATCH", `/v1/chats/${ID}/members/${USER}`, { body: { role: "admin" } }),
  row("chats.history", (a) => a.chats.history(ID, { after: USER, limit: 100 }), "GET", `/v1/chats/${ID}/messages?after=${USER}&limit=100`),
  row("chats.send", (a) => a.chats.send(ID, { clientMsgId: USER, body: "hi" }), "POST", `/v1/chats/${ID}/messages`, { body: { clientMsgId: USER, body: "hi" } }),
  row("chats.read", (a) => a.chats.read(ID, USER), "POST", `/v1/chats/${ID}/read`, { body: { messageId: USER } }),
  row("chats.receipts", (a) => a.chats.receipts(ID), "GET", `/v1/chats/${ID}/receipts`),

  row("channels.search", (a) => a.channels.search("news"), "GET", "/v1/channels/search?q=news"),
  row("channels.byUsername", (a) => a.channels.byUsername("daily news"), "GET", "/v1/channels/by-username/daily%20news"),
  row("invites.preview", (a) => a.invites.preview("a/b?c"), "GET", "/v1/invites/a%2Fb%3Fc"),
  row("invites.join", (a) => a.invites.join("tok-1"), "POST", "/v1/invites/tok-1/join"),
  row("app.config", (a) => a.app.config(), "GET", "/v1/app/config", { token: false }),
  row("app.visit", (a) => a.app.visit("app"), "POST", "/v1/stats/visit", { token: false, body: { page: "app" }, reads: false }),

  row("keys.register", (a) => a.keys.register("device-0001", "k".repeat(43)), "PUT", "/v1/keys/device", {
    body: { deviceId: "device-0001", publicKey: "k".repeat(43) },
  }),
  row("keys.forDori", (a) => a.keys.forDori(ID), "GET", `/v1/chats/${ID}/devices/keys`),
  row("keys.forUser", (a) => a.keys.forUser(USER), "GET", `/v1/users/${USER}/devices/keys`),

  row("attachments.presign", (a) => a.attachments.presign({ fileName: "a.png", mime: "image/png", size: 10 }), "POST", "/v1/attachments/presign", {
    body: { fileName: "a.png", mime: "image/png", size: 10 },
  }),
  row("attachments.complete", (a) => a.attachments.complete(ID), "POST", `/v1/attachments/${ID}/complete`),
  row("attachments.url", (a) => a.attachments.url(ID), "GET", `/v1/attachments/${ID}/url`),
  row("attachments.presignAvatar", (a) => a.attachments.presignAvatar("image/webp", 2048), "POST", "/v1/me/avatar/presign", { body: { mime: "image/webp", size: 2048 } }),
  row("attachments.setAvatar", (a) => a.attachments.setAvatar("avatars/0123456789"), "POST", "/v1/me/avatar", { body: { key: "avatars/0123456789" } }),
  row("attachments.removeAvatar", (a) => a.attachments.removeAvatar(), "DELETE", "/v1/me/avatar"),

  row("calls.state", (a) => a.calls.state(), "GET", "/v1/calls"),
  row("calls.start", (a) => a.calls.start(ID, "video"), "POST", `/v1/chats/${ID}/call`, { body: { kind: "video" } }),
  row("calls.join", (a) => a.calls.join(ID), "POST", `/v1/chats/${ID}/call/join`),
  row("calls.decline", (a) => a.calls.decline(ID), "POST", `/v1/chats/${ID}/call/decline`, { reads: false }),
  row("calls.leave", (a) => a.calls.leave(ID), "POST", `/v1/chats/${ID}/call/leave`, { reads: false }),

  row("push.config", (a) => a.push.config(), "GET", "/v1/push/config"),
  row("push.register", (a) => a.push.register("p".repeat(12)), "PUT", "/v1/push/token", { body: { token: "p".repeat(12), platform: "fcm" }, reads: false }),
  row("push.unregister", (a) => a.push.unregister("p".repeat(12)), "DELETE", "/v1/push/token", { body: { token: "p".repeat(12), platform: "fcm" }, reads: false }),

  row("search", (a) => a.search("hello there"), "GET", "/v1/search?q=hello+there"),
  row("search in a chat", (a) => a.search("hi", ID), "GET", `/v1/search?q=hi&doriId=${ID}`),

  row("messages.edit", (a) => a.messages.edit(ID, "fixed"), "PATCH", `/v1/messages/${ID}`, { body: { body: "fixed" } }),
  row("messages.editEncrypted", (a) => a.messages.editEncrypted(ID, [ENVELOPE]), "PATCH", `/v1/messages/${ID}`, { body: { envelopes: [ENVELOPE] } }),
  row("messages.remove", (a) => a.messages.remove(ID), "DELETE", `/v1/messages/${ID}`, { reads: false }),
  row("messages.forward", (a) => a.messages.forward([ID], [USER]), "POST", "/v1/messages/forward", { body: { messageIds: [ID], toDoriIds: [USER] } }),
  row("messages.react", (a) => a.messages.react(ID, "👍"), "PUT", `/v1/messages/${ID}/reactions/%F0%9F%91%8D`),
  row("messages.unreact", (a) => a.messages.unreact(ID, "❤️"), "DELETE", `/v1/messages/${ID}/reactions/%E2%9D%A4%EF%B8%8F`),
];

function setup(...replies: Parameters<typeof fakeHttp>) {
  const { http, requests } = fakeHttp(...replies);
  const client = new ApiClient(BASE, http);
  const tokens = { getAccessToken: vi.fn(async () => "tok"), onUnauthorized: vi.fn(async () => "tok-2") };
  client.setTokenProvider(tokens);
  return { api: createApi(client), requests, tokens };
}

describe("the endpoint table", () => {
  it("holds every operation once", () => {
    const names = new Set(ROWS.map((r) => r.name.replace(" in a chat", "")));
    expect(names.size).toBe(74);
  });

  it.each(ROWS)("$name: $method $url", async ({ call, method, url, token, body }) => {
    const { api, requests } = setup(answer(204));
    await expect(call(api)).resolves.toBeUndefined();
    const sent = requests[0];
    expect(sent?.method).toBe(method);
    expect(sent?.url).toBe(BASE + url);
    expect(sent?.headers?.Authorization).toBe(token ? "Bearer tok" : undefined);
    if (body === undefined) expect(sent).not.toHaveProperty("body");
    else expect(JSON.parse(sent?.body ?? "")).toStrictEqual(body);
  });

  it.each(ROWS)("$name reads its answer: $reads", async ({ call, reads }) => {
    const { api } = setup(jsonAnswer(200, {}));
    if (reads) await expect(call(api)).rejects.toBeInstanceOf(ZodError);
    else await expect(call(api)).resolves.toEqual({});
  });

  it.each(ROWS.filter((r) => !r.token))("$name never starts a token refresh", async ({ call }) => {
    const { api, tokens } = setup(errorAnswer(401, "unauthorized"));
    await expect(call(api)).rejects.toMatchObject({ status: 401, code: "unauthorized" });
    expect(tokens.onUnauthorized).not.toHaveBeenCalled();
    expect(tokens.getAccessToken).not.toHaveBeenCalled();
  });

  it("sends the logout with the token it is to end, when given one", async () => {
    const { api, requests, tokens } = setup(answer(204));
    await api.auth.logout("access-1");
    expect(requests[0]?.headers?.Authorization).toBe("Bearer access-1");
    expect(tokens.getAccessToken).not.toHaveBeenCalled();
  });

  it("sends googleStart without a token when signed out", async () => {
    const { http, requests } = fakeHttp(jsonAnswer(200, { authUrl: "not even a url" }));
    const api = createApi(new ApiClient(BASE, http));
    const start = { codeChallenge: "x".repeat(43), mode: "login", platform: "web" } as const;
    await expect(api.auth.googleStart(start)).resolves.toEqual({ authUrl: "not even a url" });
    expect(requests[0]?.headers).not.toHaveProperty("Authorization");
  });

  it("leaves members given as absent out of a body", async () => {
    const { api, requests } = setup(answer(204));
    await api.auth.requestOtp({ phone: "+4915112345678", deviceId: "device-0001", channel: undefined, turnstileToken: "cap" });
    expect(requests[0]?.body).toBe('{"phone":"+4915112345678","deviceId":"device-0001","turnstileToken":"cap"}');
  });

  it.each(["", ".", ".."])("refuses the path parameter %j before sending", async (value) => {
    const { api, requests } = setup(answer(204));
    await expect(api.messages.remove(value)).rejects.toThrow("invalid path parameter");
    await expect(api.invites.join(value)).rejects.toThrow("invalid path parameter");
    expect(requests).toHaveLength(0);
  });

  it.each([
    { value: "../me?x=1#y", url: "/v1/chats/..%2Fme%3Fx%3D1%23y" },
    { value: "%2e%2e", url: "/v1/chats/%252e%252e" },
    { value: "a b", url: "/v1/chats/a%20b" },
  ])("keeps the path parameter $value inside its segment", async ({ value, url }) => {
    const { api, requests } = setup(answer(204));
    await api.chats.get(value);
    expect(requests[0]?.url).toBe(BASE + url);
  });
});
