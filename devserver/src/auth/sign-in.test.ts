import { apiErrorSchema, authResultSchema, authTokensSchema, OTP_MAX_ATTEMPTS, otpRequestResponseSchema, sessionsResponseSchema } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { TEST_ACCESS_TOKEN_TTL_SEC, TEST_OTP_CODE } from "../options";
import { call, nextPhone, startTestServer, testDevice } from "../testing/harness";

const WRONG_CODE = "000000";

async function requestCode(server: Awaited<ReturnType<typeof startTestServer>>, phone: string) {
  return call(server, "POST", "/v1/auth/otp/request", { body: { phone, deviceId: "device-under-test", channel: "sms" } });
}

function verify(server: Awaited<ReturnType<typeof startTestServer>>, requestId: string, phone: string, code: string) {
  return call(server, "POST", "/v1/auth/otp/verify", { body: { requestId, phone, code, device: testDevice() } });
}

describe("sign-in over HTTP", () => {
  it("runs request, wrong code, right code, refresh rotation and reuse detection", async () => {
    const server = await startTestServer();
    const phone = "+7 912 345-67-89";

    const channels = await call(server, "GET", "/v1/auth/otp/channels");
    expect(channels.body).toEqual({ telegram: false, sms: true });

    const requested = await requestCode(server, phone);
    expect(requested.status).toBe(200);
    const otp = otpRequestResponseSchema.parse(requested.body);
    expect(otp).toMatchObject({ channel: "console", codeLength: 6, expiresInSec: 300, resendAfterSec: 60 });

    const wrong = await verify(server, otp.requestId, "+79123456789", WRONG_CODE);
    expect(wrong.status).toBe(400);
    expect(apiErrorSchema.parse(wrong.body).error).toMatchObject({
      code: "otp_invalid",
      details: { remainingAttempts: OTP_MAX_ATTEMPTS - 1 },
    });

    const right = await verify(server, otp.requestId, "+79123456789", TEST_OTP_CODE);
    expect(right.status).toBe(200);
    const signedIn = authResultSchema.parse(right.body);
    expect(signedIn).toMatchObject({ isNewUser: true, needsOnboarding: true });
    expect(signedIn.user.phone).toBe("+79123456789");

    const me = await call(server, "GET", "/v1/me", { token: signedIn.tokens.accessToken });
    expect(me.body.id).toBe(signedIn.user.id);

    const first = signedIn.tokens.refreshToken;
    const rotated = await call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: first } });
    expect(rotated.status).toBe(200);
    const tokens = authTokensSchema.parse(rotated.body);
    expect(tokens.refreshToken).not.toBe(first);
    expect(tokens.accessToken).not.toBe(signedIn.tokens.accessToken);
    expect((await call(server, "GET", "/v1/me", { token: tokens.accessToken })).status).toBe(200);

    const reused = await call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: first } });
    expect(reused.status).toBe(401);
    expect(reused.body.error.code).toBe("refresh_reused");

    // The reuse ended the whole session: the newest tokens stop working too.
    const afterReuse = await call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: tokens.refreshToken } });
    expect([afterReuse.status, afterReuse.body.error.code]).toEqual([401, "session_revoked"]);
    const meAfter = await call(server, "GET", "/v1/me", { token: tokens.accessToken });
    expect([meAfter.status, meAfter.body.error.code]).toEqual([401, "session_revoked"]);
  });

  it("counts wrong codes down to zero, then refuses even the right one", async () => {
    const server = await startTestServer();
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    const left: unknown[] = [];
    for (let i = 0; i < OTP_MAX_ATTEMPTS; i++) {
      const reply = await verify(server, requestId, phone, WRONG_CODE);
      left.push(reply.body.error.details.remainingAttempts);
    }
    expect(left).toEqual([4, 3, 2, 1, 0]);
    const locked = await verify(server, requestId, phone, TEST_OTP_CODE);
    expect([locked.status, locked.body.error.code]).toEqual([429, "otp_attempts_exceeded"]);

    // A new code after the wait starts a fresh count.
    server.control.advanceClock(60_000);
    const again = await call(server, "POST", "/v1/auth/otp/resend", {
      body: { requestId, phone, deviceId: "device-under-test", channel: "auto" },
    });
    expect(again.status).toBe(200);
    expect((await verify(server, requestId, phone, TEST_OTP_CODE)).status).toBe(200);
  });

  it("refuses an expired code and a used one", async () => {
    const server = await startTestServer();
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    server.control.advanceClock(300_000);
    const expired = await verify(server, requestId, phone, TEST_OTP_CODE);
    expect([expired.status, expired.body.error.code]).toEqual([400, "otp_expired"]);

    const fresh = (await requestCode(server, phone)).body;
    expect((await verify(server, fresh.requestId, phone, TEST_OTP_CODE)).status).toBe(200);
    const replay = await verify(server, fresh.requestId, phone, TEST_OTP_CODE);
    expect(replay.body.error.code).toBe("otp_expired");
  });

  it("holds resends and repeated requests to the resend interval", async () => {
    const server = await startTestServer();
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    const resend = () =>
      call(server, "POST", "/v1/auth/otp/resend", { body: { requestId, phone, deviceId: "device-under-test", channel: "sms" } });

    server.control.advanceClock(18_000);
    const early = await resend();
    expect(early.status).toBe(429);
    expect(early.body.error).toMatchObject({ code: "otp_resend_too_early", retryAfterSec: 42 });
    const again = await requestCode(server, phone);
    expect(again.body.error).toMatchObject({ code: "otp_resend_too_early", retryAfterSec: 42 });

    server.control.advanceClock(42_000);
    expect((await resend()).status).toBe(200);
    expect((await resend()).body.error.retryAfterSec).toBe(60);
  });

  it("logs the code it sends when no fixed code is set", async () => {
    const lines: string[] = [];
    const server = await startTestServer({ otpCode: undefined, testMode: false, log: (line) => lines.push(line) });
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    const code = server.control.pendingCode(phone)!;
    expect(code).toMatch(/^\d{6}$/);
    expect(lines).toContain(`[sign-in] code for ${phone}: ${code}`);
    expect((await verify(server, requestId, phone, code)).status).toBe(200);
  });

  it("expires access tokens and renews them by refresh", async () => {
    const server = await startTestServer();
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    const { tokens } = (await verify(server, requestId, phone, TEST_OTP_CODE)).body;
    expect(Date.parse(tokens.accessExpiresAt) - Date.now()).toBeLessThanOrEqual(TEST_ACCESS_TOKEN_TTL_SEC * 1000);

    server.control.advanceClock(TEST_ACCESS_TOKEN_TTL_SEC * 1000);
    const stale = await call(server, "GET", "/v1/me", { token: tokens.accessToken });
    expect([stale.status, stale.body.error.code]).toEqual([401, "unauthorized"]);
    const renewed = await call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: tokens.refreshToken } });
    expect((await call(server, "GET", "/v1/me", { token: renewed.body.accessToken })).status).toBe(200);
  });

  it("answers 900-second access tokens outside test mode", async () => {
    const server = await startTestServer({ testMode: false, otpCode: TEST_OTP_CODE, log: () => {} });
    const phone = nextPhone();
    const { requestId } = (await requestCode(server, phone)).body;
    const { tokens } = (await verify(server, requestId, phone, TEST_OTP_CODE)).body;
    const life = Date.parse(tokens.accessExpiresAt) - Date.now();
    expect(life).toBeGreaterThan(890_000);
    expect(life).toBeLessThanOrEqual(900_000);
  });

  it("lists sessions, revokes one or all others, and logs out", async () => {
    // Each sign-in waits out the resend interval, so the first token must outlive three.
    const server = await startTestServer({ accessTokenTtlSec: 900 });
    const phone = nextPhone();
    const signIn = async (deviceId: string) => {
      server.control.advanceClock(60_000);
      const { requestId } = (await call(server, "POST", "/v1/auth/otp/request", { body: { phone, deviceId } })).body;
      const reply = await call(server, "POST", "/v1/auth/otp/verify", {
        body: { requestId, phone, code: TEST_OTP_CODE, device: testDevice(deviceId) },
      });
      return reply.body.tokens.accessToken as string;
    };
    const laptop = await signIn("laptop-0001");
    const phoneApp = await signIn("phone-00001");
    const desktop = await signIn("desktop-001");

    const listed = sessionsResponseSchema.parse((await call(server, "GET", "/v1/auth/sessions", { token: laptop })).body);
    expect(listed.sessions.map((s) => [s.deviceName, s.current])).toEqual([
      ["Test laptop", true],
      ["Test laptop", false],
      ["Test laptop", false],
    ]);

    const other = listed.sessions[1]!.id;
    expect((await call(server, "DELETE", `/v1/auth/sessions/${other}`, { token: laptop })).status).toBe(204);
    expect((await call(server, "GET", "/v1/me", { token: phoneApp })).body.error.code).toBe("session_revoked");
    expect((await call(server, "DELETE", `/v1/auth/sessions/${other}`, { token: laptop })).status).toBe(404);

    expect((await call(server, "POST", "/v1/auth/sessions/revoke-others", { token: laptop })).status).toBe(204);
    expect((await call(server, "GET", "/v1/me", { token: desktop })).body.error.code).toBe("session_revoked");
    expect((await call(server, "GET", "/v1/auth/sessions", { token: laptop })).body.sessions).toHaveLength(1);

    expect((await call(server, "POST", "/v1/auth/logout", { token: laptop })).status).toBe(204);
    expect((await call(server, "GET", "/v1/me", { token: laptop })).status).toBe(401);
  });

  it("closes registration for new numbers only", async () => {
    const server = await startTestServer();
    const known = server.control.seedUser({ phone: nextPhone(), displayName: "Анна" });
    server.control.setAppConfig({ registrationOpen: false });

    const stranger = await requestCode(server, nextPhone());
    expect([stranger.status, stranger.body.error.code]).toEqual([403, "registration_closed"]);
    const { requestId } = (await requestCode(server, known.phone)).body;
    const reply = await verify(server, requestId, known.phone, TEST_OTP_CODE);
    expect(reply.body).toMatchObject({ isNewUser: false, needsOnboarding: true, user: { id: known.id } });
  });
});
