import { describe, expect, it } from "vitest";
import { ApiError } from "../../app/src/lib/api-error";
import { ApiClient, createApi, type Api, type TokenProvider } from "../../app/src/lib/api";
import type { HttpRequest, HttpResponse } from "../../app/src/platform/types";
import { totpCode } from "./auth/totp";
import { TEST_ACCESS_TOKEN_TTL_SEC, TEST_OTP_CODE } from "./options";
import type { DevServer } from "./server";
import { nextPhone, startTestServer, testDevice } from "./testing/harness";

// The page's own REST client and endpoint table against this server: every answer is read with
// the schema the page reads it with, so the two cannot drift apart unnoticed.

async function fetchHttp(request: HttpRequest): Promise<HttpResponse> {
  const response = await fetch(request.url, {
    method: request.method,
    ...(request.headers ? { headers: request.headers } : {}),
    ...(request.body !== undefined ? { body: request.body } : {}),
  });
  return { status: response.status, headers: Object.fromEntries(response.headers), body: await response.text() };
}

/** The session's part, cut down: one access token in memory, renewed by refresh once refused. */
class Tokens implements TokenProvider {
  access: string | null = null;
  refreshToken: string | null = null;
  refreshes = 0;
  constructor(private readonly api: () => Api) {}
  async getAccessToken() {
    return this.access;
  }
  async onUnauthorized() {
    if (!this.refreshToken) return null;
    this.refreshes += 1;
    const tokens = (await this.api().auth.refresh(this.refreshToken))!;
    this.access = tokens.accessToken;
    this.refreshToken = tokens.refreshToken;
    return this.access;
  }
}

function pageClient(server: DevServer) {
  const client = new ApiClient(server.url, fetchHttp, { "X-Vexo-Client": "0.3.0" });
  const api = createApi(client);
  const tokens = new Tokens(() => api);
  client.setTokenProvider(tokens);
  return { api, tokens };
}

/** A second party, seeded and signed in without the code round trip. */
function seededPage(server: DevServer, displayName: string, username: string) {
  const me = server.control.seedUser({ phone: nextPhone(), displayName, username });
  const page = pageClient(server);
  const { tokens } = server.control.signIn(me.id);
  page.tokens.access = tokens.accessToken;
  page.tokens.refreshToken = tokens.refreshToken;
  return { me, ...page };
}

const publicKeyOf = (fill: string) => fill.repeat(43).slice(0, 43);

describe("the page's REST client against the server", () => {
  it("signs in, keeps a session and edits the profile", async () => {
    const server = await startTestServer();
    const { api, tokens } = pageClient(server);
    const phone = nextPhone();

    expect((await api.app.config())!.registrationOpen).toBe(true);
    expect(await api.auth.otpChannels()).toEqual({ telegram: false, sms: true });
    const otp = (await api.auth.requestOtp({ phone, deviceId: "device-contract", channel: "sms" }))!;
    server.control.advanceClock(60_000);
    const resent = (await api.auth.resendOtp({ requestId: otp.requestId, phone, deviceId: "device-contract", channel: "auto" }))!;
    expect(resent.requestId).toBe(otp.requestId);
    const wrong = await api.auth.verifyOtp({ requestId: otp.requestId, phone, code: "999999", device: testDevice() }).catch((e: unknown) => e);
    expect(wrong).toBeInstanceOf(ApiError);
    expect(wrong).toMatchObject({ status: 400, code: "otp_invalid", details: { remainingAttempts: 4 } });
    const result = (await api.auth.verifyOtp({ requestId: otp.requestId, phone, code: TEST_OTP_CODE, device: testDevice() }))!;
    if ("twoFactorRequired" in result) throw new Error("no two-step verification here");
    tokens.access = result.tokens.accessToken;
    tokens.refreshToken = result.tokens.refreshToken;

    expect((await api.me.usernameAvailable("anna_k"))!.available).toBe(true);
    const me = (await api.me.update({ displayName: "Анна", username: "anna_k", bio: "привет" }))!;
    expect(me).toMatchObject({ displayName: "Анна", username: "anna_k", bio: "привет" });
    expect((await api.me.get())!.id).toBe(result.user.id);

    const key = (await api.keys.register("device-contract", publicKeyOf("a")))!;
    expect((await api.keys.register("device-contract", publicKeyOf("a")))!.id).toBe(key.id);
    const rekeyed = (await api.keys.register("device-contract", publicKeyOf("b")))!;
    expect(rekeyed.id).not.toBe(key.id);
    expect((await api.keys.forUser(me.id))!.devices.map((d) => d.id)).toEqual([rekeyed.id]);

    // A refused access token is renewed once and the call repeated, as the page relies on.
    server.control.advanceClock(TEST_ACCESS_TOKEN_TTL_SEC * 1000);
    expect((await api.auth.sessions())!.sessions).toHaveLength(1);
    expect(tokens.refreshes).toBe(1);

    const other = server.control.signIn(me.id);
    const listed = (await api.auth.sessions())!.sessions;
    expect(listed.find((s) => s.current)?.deviceName).toBe("Test laptop");
    await api.auth.revokeSession(other.sessionId);
    server.control.signIn(me.id);
    await api.auth.revokeOthers();
    expect((await api.auth.sessions())!.sessions).toHaveLength(1);
    await api.auth.logout();
    await expect(api.me.get()).rejects.toMatchObject({ status: 401, code: "session_revoked" });
  });

  it("runs chats, members, messages, receipts, search and invitations", async () => {
    const server = await startTestServer();
    const anna = seededPage(server, "Анна", "anna_k");
    const boris = seededPage(server, "Борис", "boris_b");
    const vera = seededPage(server, "Вера", "vera_v");

    expect((await anna.api.users.search("@bor"))!.users.map((u) => u.id)).toEqual([boris.me.id]);
    expect((await anna.api.users.get(boris.me.id))!.displayName).toBe("Борис");
    expect((await anna.api.users.presence([boris.me.id, vera.me.id]))!.presence).toHaveLength(2);

    const group = (await anna.api.chats.create({ type: "group", title: "Команда", memberIds: [boris.me.id] }))!;
    expect(group).toMatchObject({ type: "group", role: "owner", memberCount: 2, isE2ee: false });
    const spare = (await anna.api.chats.create({ type: "group", title: "Запасная" }))!;
    expect((await anna.api.chats.list())!.chats.map((c) => c.id)).toEqual([spare.id, group.id]);

    expect((await anna.api.chats.update(group.id, { title: "Команда А", description: "о нас" }))!.title).toBe("Команда А");
    const pinned = (await anna.api.chats.updateMine(group.id, { pinned: true, mutedUntil: "2099-01-01T00:00:00.000Z" }))!;
    expect(pinned.pinnedAt).not.toBeNull();
    expect((await anna.api.chats.list())!.chats[0]!.id).toBe(group.id);

    const withVera = (await anna.api.chats.addMembers(group.id, [vera.me.id]))!;
    expect(withVera.members.map((m) => m.user.id)).toEqual([anna.me.id, boris.me.id, vera.me.id]);
    expect((await anna.api.chats.setRole(group.id, vera.me.id, "admin"))!.members[2]!.role).toBe("admin");
    const { inviteLink } = (await anna.api.chats.resetInviteLink(group.id))!;
    expect(inviteLink).toMatch(new RegExp(`^${server.url}/join/[A-Za-z0-9_-]{8,32}$`));
    await anna.api.chats.removeMember(group.id, vera.me.id);
    expect((await anna.api.chats.get(group.id))!.memberCount).toBe(2);

    const token = inviteLink.split("/").at(-1)!;
    expect((await vera.api.invites.preview(token))!).toMatchObject({ id: group.id, isMember: false });
    expect((await vera.api.invites.join(token))!.id).toBe(group.id);

    const sent = (await anna.api.chats.send(group.id, { clientMsgId: "0190a000-0000-7000-8000-000000000001", body: "Привет всем" }))!;
    const again = (await anna.api.chats.send(group.id, { clientMsgId: "0190a000-0000-7000-8000-000000000001", body: "Привет всем" }))!;
    expect(again.id).toBe(sent.id);
    const page = (await boris.api.chats.history(group.id, { limit: 50 }))!;
    expect(page.items[0]!.id).toBe(sent.id);
    expect((await boris.api.chats.read(group.id, sent.id))!.lastReadId).toBe(sent.id);
    expect((await anna.api.chats.receipts(group.id))!.receipts.find((r) => r.userId === boris.me.id)?.lastReadId).toBe(sent.id);

    expect((await anna.api.messages.edit(sent.id, "Привет, команда"))!.editedAt).not.toBeNull();
    expect((await boris.api.messages.react(sent.id, "👍"))!.reactions).toEqual([{ emoji: "👍", userIds: [boris.me.id] }]);
    expect((await boris.api.messages.unreact(sent.id, "👍"))!.reactions).toEqual([]);
    const copies = (await anna.api.messages.forward([sent.id], [spare.id]))!.items;
    expect(copies[0]).toMatchObject({ doriId: spare.id, forwardedFrom: { messageId: sent.id, senderId: anna.me.id } });
    expect((await anna.api.search("команда"))!.messages.map((h) => h.doriTitle)).toEqual(["Запасная", "Команда А"]);
    expect((await anna.api.search("команда", group.id))!.messages).toHaveLength(1);
    await anna.api.messages.remove(sent.id);
    expect((await boris.api.chats.history(group.id))!.items[0]!.deletedAt).not.toBeNull();

    const channel = (await anna.api.chats.create({ type: "channel", title: "Новости", isPublic: true, username: "news_room" }))!;
    expect((await boris.api.channels.search("news"))!.channels.map((c) => c.id)).toEqual([channel.id]);
    expect((await boris.api.channels.byUsername("news_room"))!.isMember).toBe(false);
    expect((await boris.api.chats.join(channel.id))!).toMatchObject({ id: channel.id, role: "member" });
  });

  it("carries encrypted messages of a direct chat as envelopes", async () => {
    const server = await startTestServer();
    const anna = seededPage(server, "Анна", "anna_k");
    const boris = seededPage(server, "Борис", "boris_b");
    const annaKey = (await anna.api.keys.register("anna-device", publicKeyOf("a")))!;
    const borisKey = (await boris.api.keys.register("boris-device", publicKeyOf("b")))!;

    const direct = (await anna.api.chats.create({ type: "direct", userId: boris.me.id }))!;
    expect(direct).toMatchObject({ type: "direct", isE2ee: true, title: "Борис", peer: { id: boris.me.id } });
    expect((await boris.api.chats.create({ type: "direct", userId: anna.me.id }))!.id).toBe(direct.id);
    expect((await anna.api.keys.forDori(direct.id))!.devices.map((d) => d.id)).toEqual([annaKey.id, borisKey.id]);

    const envelopes = [annaKey, borisKey].map((key) => ({
      recipientDeviceId: key.id,
      senderDeviceId: annaKey.id,
      ciphertext: "q83vEjRWeJA-_w",
      nonce: "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",
    }));
    const sent = (await anna.api.chats.send(direct.id, { clientMsgId: "0190a000-0000-7000-8000-000000000002", envelopes }))!;
    expect(sent).toMatchObject({ kind: "encrypted", body: null, envelopes });
    const edited = (await anna.api.messages.editEncrypted(sent.id, envelopes.slice(1)))!;
    expect(edited.envelopes).toEqual(envelopes.slice(1));
    expect((await boris.api.chats.history(direct.id))!.items[0]!.envelopes).toEqual(envelopes.slice(1));
  });

  it("manages two-step verification, the recovery e-mail, Google and deletion through the page's table", async () => {
    const server = await startTestServer();
    const anna = seededPage(server, "Анна", "anna_k");
    const setup = (await anna.api.me.twoFactor.setup())!;
    const { backupCodes } = (await anna.api.me.twoFactor.enable(totpCode(setup.secret, Date.now())))!;
    expect(await anna.api.me.twoFactor.status()).toEqual({ enabled: true, backupCodesLeft: 10 });
    await expect(anna.api.me.twoFactor.disable("000000")).rejects.toMatchObject({ status: 400, code: "two_factor_invalid" });
    expect((await anna.api.me.twoFactor.backupCodes(backupCodes[0]!))!.backupCodes).toHaveLength(10);
    expect(await anna.api.me.linkEmail("anna@example.org")).toEqual({ sent: true });
    server.control.linkGoogle(anna.me.id);
    await anna.api.me.unlinkGoogle();
    expect(await anna.api.me.get()).toMatchObject({ email: "anna@example.org", linkedProviders: [], twoFactorEnabled: true });
    await anna.api.me.remove();
    await expect(anna.api.me.get()).rejects.toMatchObject({ status: 401, code: "session_revoked" });
  });

  it("places, answers, leaves and declines calls", async () => {
    const server = await startTestServer();
    const anna = seededPage(server, "Анна", "anna_k");
    const boris = seededPage(server, "Борис", "boris_k");
    const vera = seededPage(server, "Вера", "vera_k");
    const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id, vera.me.id], title: "Команда" });

    expect(await anna.api.calls.state()).toEqual({ enabled: true, calls: [] });
    const started = (await anna.api.calls.start(group.id, "video"))!;
    expect(started.call).toMatchObject({ doriId: group.id, kind: "video", participants: [anna.me.id] });
    expect(started.url.startsWith("ws://127.0.0.1:")).toBe(true);
    const joined = (await boris.api.calls.join(group.id))!;
    expect(joined.call.participants).toEqual([anna.me.id, boris.me.id]);
    await vera.api.calls.decline(group.id);
    expect((await vera.api.calls.state())!.calls).toEqual([joined.call]);
    await anna.api.calls.leave(group.id);
    await boris.api.calls.leave(group.id);
    expect(await vera.api.calls.state()).toEqual({ enabled: true, calls: [] });
    await expect(boris.api.calls.join(group.id)).rejects.toMatchObject({ status: 404, code: "not_found" });
  });

  it("pages a chat's media history per tab, newest first", async () => {
    const server = await startTestServer();
    const anna = seededPage(server, "Анна", "anna_k");
    const boris = seededPage(server, "Борис", "boris_b");
    const group = (await anna.api.chats.create({ type: "group", title: "Медиа", memberIds: [boris.me.id] }))!;
    const upload = async (fileName: string, mime: string, kind: "image" | "video" | "file" | "voice") => {
      const bytes = new Uint8Array([1, 2, 3, 4]);
      const presigned = (await anna.api.attachments.presign({ fileName, mime, size: bytes.length, encrypted: false, kind }))!;
      const put = await fetch(presigned.uploadUrl, { method: "PUT", headers: presigned.headers, body: bytes });
      expect(put.status).toBeLessThan(300);
      await anna.api.attachments.complete(presigned.id);
      return presigned.id;
    };
    let n = 0;
    const send = async (attachmentIds: string[]) =>
      (await anna.api.chats.send(group.id, { clientMsgId: `0190a000-0000-7000-8000-${String(++n).padStart(12, "0")}`, attachmentIds }))!.id;
    const album = await send([await upload("a.png", "image/png", "image"), await upload("b.pdf", "application/pdf", "file")]);
    const clip = await send([await upload("c.webm", "video/webm", "video")]);
    const voices = [];
    for (let i = 0; i < 3; i++) voices.push(await send([await upload(`v${i}.ogg`, "audio/ogg", "voice")]));
    await anna.api.chats.send(group.id, { clientMsgId: "0190a000-0000-7000-8000-0000000000ff", body: "просто текст" });

    expect((await boris.api.chats.media(group.id, { tab: "media" }))!).toMatchObject({ items: [{ id: clip }, { id: album }], nextCursor: null });
    expect((await boris.api.chats.media(group.id, { tab: "file" }))!.items.map((m) => m.id)).toEqual([album]);
    const first = (await boris.api.chats.media(group.id, { tab: "voice", limit: 2 }))!;
    expect(first.items.map((m) => m.id)).toEqual([voices[2], voices[1]]);
    expect(first.nextCursor).toBe(voices[1]);
    expect((await boris.api.chats.media(group.id, { tab: "voice", limit: 2, before: first.nextCursor! }))!).toMatchObject({ items: [{ id: voices[0] }], nextCursor: null });
    expect((await boris.api.chats.media(group.id, { tab: "video_note" }))!.items).toEqual([]);
    await anna.api.messages.remove(clip);
    expect((await boris.api.chats.media(group.id, { tab: "media" }))!.items.map((m) => m.id)).toEqual([album]);
    const vera = seededPage(server, "Вера", "vera_v");
    await expect(vera.api.chats.media(group.id, { tab: "media" })).rejects.toMatchObject({ status: 404, code: "not_found" });
  });
});
