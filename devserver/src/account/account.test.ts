import { meSchema, twoFactorBackupCodesSchema, twoFactorChallengeSchema, twoFactorSetupResponseSchema, WS_CLOSE } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { TEST_OTP_CODE } from "../options";
import { call, seededAccount, startTestServer, TestSocket, testDevice } from "../testing/harness";
import { totpCode } from "../auth/totp";

const codeNow = (secret: string) => totpCode(secret, Date.now());
const errorOf = (reply: { status: number; body: { error: { code: string } } }) => [reply.status, reply.body.error.code];

describe("two-step verification managed by the account's owner", () => {
  it("sets up, refuses a wrong first code, turns on with the right one, renews codes and turns off with a backup code", async () => {
    const server = await startTestServer();
    const { me, token } = seededAccount(server, "Анна", "anna_2fa");
    const status = async () => (await call(server, "GET", "/v1/me/2fa", { token })).body;
    expect(await status()).toEqual({ enabled: false, backupCodesLeft: 0 });
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/enable", { token, body: { code: "123456" } }))).toEqual([400, "validation_failed"]);

    const setup = twoFactorSetupResponseSchema.parse((await call(server, "POST", "/v1/me/2fa/setup", { token })).body);
    const link = new URL(setup.otpauthUrl);
    expect([link.protocol, link.host, decodeURIComponent(link.pathname)]).toEqual(["otpauth:", "totp", "/vexo chat:anna_2fa"]);
    expect(Object.fromEntries(link.searchParams)).toEqual({ secret: setup.secret, issuer: "vexo chat", algorithm: "SHA1", digits: "6", period: "30" });

    const wrong = String((Number(codeNow(setup.secret)) + 500_000) % 1_000_000).padStart(6, "0");
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/enable", { token, body: { code: wrong } }))).toEqual([400, "two_factor_invalid"]);
    expect((await status()).enabled).toBe(false);

    const enabled = await call(server, "POST", "/v1/me/2fa/enable", { token, body: { code: codeNow(setup.secret) } });
    const { backupCodes } = twoFactorBackupCodesSchema.parse(enabled.body);
    expect(backupCodes).toHaveLength(10);
    for (const code of backupCodes) expect(code).toMatch(/^[0-9A-F]{4}-[0-9A-F]{4}$/);
    expect(await status()).toEqual({ enabled: true, backupCodesLeft: 10 });
    expect(meSchema.parse((await call(server, "GET", "/v1/me", { token })).body).twoFactorEnabled).toBe(true);
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/setup", { token }))).toEqual([409, "conflict"]);

    // What the settings turned on is what the next sign-in asks for, and a backup code answers it.
    const { requestId } = (await call(server, "POST", "/v1/auth/otp/request", { body: { phone: me.phone, deviceId: "second-device" } })).body;
    const device = testDevice("second-device");
    const firstStep = await call(server, "POST", "/v1/auth/otp/verify", { body: { requestId, phone: me.phone, code: TEST_OTP_CODE, device } });
    const { challengeId } = twoFactorChallengeSchema.parse(firstStep.body);
    const secondStep = await call(server, "POST", "/v1/auth/2fa/verify", { body: { challengeId, code: backupCodes[9]!, device } });
    expect(secondStep.status).toBe(200);
    expect(await status()).toEqual({ enabled: true, backupCodesLeft: 9 });

    // A backup code is spent by its use, typed in any case and with or without its dash.
    const [first, second] = backupCodes as [string, string];
    const renewed = await call(server, "POST", "/v1/me/2fa/backup-codes", { token, body: { code: first.toLowerCase() } });
    const fresh = twoFactorBackupCodesSchema.parse(renewed.body).backupCodes;
    expect(fresh).toHaveLength(10);
    expect(fresh).not.toContain(second);
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/disable", { token, body: { code: second } }))).toEqual([400, "two_factor_invalid"]);

    // Renewing replaces the whole set: a code of the set before no longer works.
    const [replaced] = fresh as [string];
    expect((await call(server, "POST", "/v1/me/2fa/backup-codes", { token, body: { code: codeNow(setup.secret) } })).status).toBe(200);
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/disable", { token, body: { code: replaced } }))).toEqual([400, "two_factor_invalid"]);

    const latest = twoFactorBackupCodesSchema.parse(
      (await call(server, "POST", "/v1/me/2fa/backup-codes", { token, body: { code: codeNow(setup.secret) } })).body,
    ).backupCodes;
    expect((await call(server, "POST", "/v1/me/2fa/disable", { token, body: { code: latest[3]!.replace("-", "") } })).status).toBe(204);
    expect(await status()).toEqual({ enabled: false, backupCodesLeft: 0 });
    expect(meSchema.parse((await call(server, "GET", "/v1/me", { token })).body).twoFactorEnabled).toBe(false);
  });

  it("keeps one account's secret away from another's", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const setup = (await call(server, "POST", "/v1/me/2fa/setup", { token: anna.token })).body;
    await call(server, "POST", "/v1/me/2fa/setup", { token: boris.token });
    const code = codeNow(setup.secret);
    expect(errorOf(await call(server, "POST", "/v1/me/2fa/enable", { token: boris.token, body: { code } }))).toEqual([400, "two_factor_invalid"]);
    expect((await call(server, "POST", "/v1/me/2fa/enable", { token: anna.token, body: { code } })).status).toBe(200);
  });
});

describe("recovery e-mail and linked providers", () => {
  it("keeps the address unconfirmed and refuses one of the wrong shape", async () => {
    const server = await startTestServer();
    const { token } = seededAccount(server, "Анна");
    expect((await call(server, "POST", "/v1/me/email", { token, body: { email: "anna@example.org" } })).body).toEqual({ sent: true });
    expect((await call(server, "GET", "/v1/me", { token })).body).toMatchObject({ email: "anna@example.org", emailVerified: false });
    expect(errorOf(await call(server, "POST", "/v1/me/email", { token, body: { email: "anna@" } }))).toEqual([400, "validation_failed"]);
  });

  it("unlinks Google once; a second unlinking finds nothing", async () => {
    const server = await startTestServer();
    const { me, token } = seededAccount(server, "Анна");
    expect(server.control.linkGoogle(me.id).linkedProviders).toEqual(["google"]);
    expect((await call(server, "DELETE", "/v1/me/identities/google", { token })).status).toBe(204);
    expect((await call(server, "GET", "/v1/me", { token })).body.linkedProviders).toEqual([]);
    expect(errorOf(await call(server, "DELETE", "/v1/me/identities/google", { token }))).toEqual([404, "not_found"]);
  });
});

describe("what the settings keep on the server", () => {
  it("hides the last-seen time from others once asked, and ends every other session with its socket", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    server.control.seedChat({ type: "direct", ownerId: anna.me.id, memberIds: [boris.me.id] });
    const phone = server.control.signIn(anna.me.id, { deviceId: "anna-phone-02" });
    const phoneSocket = await TestSocket.signedIn(server.wsUrl, phone.tokens.accessToken);
    phoneSocket.close();
    await phoneSocket.closed;
    const seen = async () => (await call(server, "GET", `/v1/users/${anna.me.id}`, { token: boris.token })).body.lastSeenAt;
    await expect.poll(seen).not.toBeNull();

    const patched = await call(server, "PATCH", "/v1/me", { token: anna.token, body: { hideLastSeen: true } });
    expect(meSchema.parse(patched.body).hideLastSeen).toBe(true);
    expect(await seen()).toBeNull();

    const tablet = server.control.signIn(anna.me.id, { deviceId: "anna-tablet-1" });
    const tabletSocket = await TestSocket.signedIn(server.wsUrl, tablet.tokens.accessToken);
    expect((await call(server, "POST", "/v1/auth/sessions/revoke-others", { token: anna.token })).status).toBe(204);
    expect((await tabletSocket.closed).code).toBe(WS_CLOSE.sessionRevoked);
    expect((await call(server, "GET", "/v1/auth/sessions", { token: anna.token })).body.sessions).toHaveLength(1);
  });
});

describe("account deletion", () => {
  it("needs the confirmation word", async () => {
    const server = await startTestServer();
    const { token } = seededAccount(server, "Анна");
    for (const body of [undefined, {}, { confirm: "delete" }]) {
      expect(errorOf(await call(server, "DELETE", "/v1/me", { token, ...(body ? { body } : {}) }))).toEqual([400, "validation_failed"]);
    }
    expect((await call(server, "GET", "/v1/me", { token })).status).toBe(200);
  });

  it("ends every session, closes their sockets, leaves its groups, removes its direct chats and frees the number", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна", "anna_gone");
    const second = server.control.signIn(anna.me.id, { deviceId: "anna-phone-01" });
    const boris = seededAccount(server, "Борис");
    const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Друзья" });
    const direct = server.control.seedChat({ type: "direct", ownerId: anna.me.id, memberIds: [boris.me.id] });
    const annaSocket = await TestSocket.signedIn(server.wsUrl, second.tokens.accessToken);
    const borisSocket = await TestSocket.signedIn(server.wsUrl, boris.token);

    expect((await call(server, "DELETE", "/v1/me", { token: anna.token, body: { confirm: "DELETE" } })).status).toBe(204);
    expect((await annaSocket.closed).code).toBe(WS_CLOSE.sessionRevoked);
    for (const token of [anna.token, second.tokens.accessToken]) {
      expect(errorOf(await call(server, "GET", "/v1/me", { token }))).toEqual([401, "session_revoked"]);
    }
    expect(await borisSocket.next("dori.removed")).toEqual({ type: "dori.removed", doriId: direct.id });
    const details = await call(server, "GET", `/v1/chats/${group.id}`, { token: boris.token });
    expect(details.body.members.map((m: { user: { id: string }; role: string }) => [m.user.id, m.role])).toEqual([[boris.me.id, "owner"]]);
    expect((await call(server, "GET", `/v1/chats/${direct.id}`, { token: boris.token })).status).toBe(404);
    expect((await call(server, "GET", `/v1/users/${anna.me.id}`, { token: boris.token })).status).toBe(404);

    // The number signs up as a new account, and the user name is free again.
    const { requestId } = (await call(server, "POST", "/v1/auth/otp/request", { body: { phone: anna.me.phone, deviceId: "fresh-device" } })).body;
    const again = await call(server, "POST", "/v1/auth/otp/verify", {
      body: { requestId, phone: anna.me.phone, code: TEST_OTP_CODE, device: testDevice("fresh-device") },
    });
    expect(again.body).toMatchObject({ isNewUser: true });
    expect(again.body.user.id).not.toBe(anna.me.id);
    const free = await call(server, "GET", "/v1/users/username-available?username=anna_gone", { token: boris.token });
    expect(free.body).toEqual({ available: true });
    borisSocket.close();
  });
});
