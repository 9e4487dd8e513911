import { authResultSchema, twoFactorChallengeSchema } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { TEST_OTP_CODE } from "../options";
import { call, nextPhone, startTestServer, testDevice } from "../testing/harness";
import { base32Encode, totpCode } from "./totp";

type Server = Awaited<ReturnType<typeof startTestServer>>;

async function firstStep(server: Server, phone: string) {
  const { requestId } = (await call(server, "POST", "/v1/auth/otp/request", { body: { phone, deviceId: "device-under-test", channel: "sms" } })).body;
  return call(server, "POST", "/v1/auth/otp/verify", { body: { requestId, phone, code: TEST_OTP_CODE, device: testDevice() } });
}

const secondStep = (server: Server, challengeId: string, code: string) =>
  call(server, "POST", "/v1/auth/2fa/verify", { body: { challengeId, code, device: testDevice() } });

describe("authenticator codes", () => {
  // RFC 6238 appendix B, SHA-1 rows: the ASCII secret "12345678901234567890", eight digits.
  const secret = base32Encode(Buffer.from("12345678901234567890"));
  it.each([
    [59, "94287082"],
    [1_111_111_109, "07081804"],
    [1_234_567_890, "89005924"],
    [20_000_000_000, "65353130"],
  ])("at %i s gives %s", (seconds, code) => {
    expect(totpCode(secret, seconds * 1000, 8)).toBe(code);
  });
});

describe("two-step verification at sign-in", () => {
  it("answers a challenge instead of tokens, refuses a wrong code, signs in with the right one", async () => {
    const server = await startTestServer();
    const me = server.control.seedUser({ phone: nextPhone(), displayName: "Вера", username: "vera_k" });
    server.control.setTwoFactor(me.id, true);

    const first = await firstStep(server, me.phone);
    expect(first.status).toBe(200);
    expect(authResultSchema.safeParse(first.body).success).toBe(false);
    const { challengeId } = twoFactorChallengeSchema.parse(first.body);

    const wrong = await secondStep(server, challengeId, "000000" === server.control.twoFactorCode(me.id) ? "111111" : "000000");
    expect([wrong.status, wrong.body.error.code, wrong.body.error.details]).toEqual([400, "two_factor_invalid", { remainingAttempts: 4 }]);

    const right = await secondStep(server, challengeId, server.control.twoFactorCode(me.id));
    expect(right.status).toBe(200);
    const signedIn = authResultSchema.parse(right.body);
    expect(signedIn.user).toMatchObject({ id: me.id, twoFactorEnabled: true });
    expect((await call(server, "GET", "/v1/me", { token: signedIn.tokens.accessToken })).status).toBe(200);

    // The challenge is spent.
    const again = await secondStep(server, challengeId, server.control.twoFactorCode(me.id));
    expect(again.body.error.code).toBe("otp_expired");
  });

  it("takes each backup code once, with or without its dash and in any case", async () => {
    const server = await startTestServer();
    const me = server.control.seedUser({ phone: nextPhone(), displayName: "Гоша", username: "gosha_k" });
    const setup = server.control.setTwoFactor(me.id, true)!;
    const [code] = setup.backupCodes;
    expect(code).toMatch(/^[0-9A-F]{4}-[0-9A-F]{4}$/);

    const challenge = async () => {
      server.control.advanceClock(60_000);
      return (await firstStep(server, me.phone)).body.challengeId as string;
    };
    expect((await secondStep(server, await challenge(), code!.replace("-", "").toLowerCase())).status).toBe(200);
    const reused = await secondStep(server, await challenge(), code!);
    expect(reused.body.error.code).toBe("two_factor_invalid");
  });

  it("ends the challenge after five wrong codes and after its time", async () => {
    const server = await startTestServer();
    const me = server.control.seedUser({ phone: nextPhone(), displayName: "Дина", username: "dina_k" });
    server.control.setTwoFactor(me.id, true);
    const { challengeId } = (await firstStep(server, me.phone)).body;
    const codes: string[] = [];
    for (let i = 0; i < 5; i++) codes.push((await secondStep(server, challengeId, "ZZZZ-ZZZZ")).body.error.code);
    expect(codes).toEqual(["two_factor_invalid", "two_factor_invalid", "two_factor_invalid", "two_factor_invalid", "rate_limited"]);
    expect((await secondStep(server, challengeId, server.control.twoFactorCode(me.id))).body.error.code).toBe("otp_expired");

    server.control.advanceClock(60_000);
    const late = (await firstStep(server, me.phone)).body.challengeId;
    server.control.advanceClock(300_000);
    expect((await secondStep(server, late, server.control.twoFactorCode(me.id))).body.error.code).toBe("otp_expired");
  });

  it("signs in without a challenge once it is turned off", async () => {
    const server = await startTestServer();
    const me = server.control.seedUser({ phone: nextPhone(), displayName: "Ева", username: "eva_kk" });
    server.control.setTwoFactor(me.id, true);
    server.control.setTwoFactor(me.id, false);
    expect(authResultSchema.parse((await firstStep(server, me.phone)).body).user.twoFactorEnabled).toBe(false);
  });
});

describe("delivery channels", () => {
  const ask = (server: Server, phone: string, channel: string) =>
    call(server, "POST", "/v1/auth/otp/request", { body: { phone, deviceId: "device-under-test", channel } });

  it.each([
    { delivery: { mode: "console" as const }, channel: "telegram", status: 503, answered: "otp_delivery_failed" },
    { delivery: { mode: "console" as const }, channel: "sms", status: 200, answered: "console" },
    { delivery: { mode: "channel" as const }, channel: "sms", status: 200, answered: "sms" },
    { delivery: { mode: "channel" as const, telegram: true }, channel: "telegram", status: 200, answered: "telegram" },
    { delivery: { mode: "channel" as const, sms: false, telegram: true }, channel: "auto", status: 200, answered: "telegram" },
    { delivery: { sms: false }, channel: "auto", status: 503, answered: "otp_delivery_failed" },
  ])("with $delivery a request for $channel answers $answered", async ({ delivery, channel, status, answered }) => {
    const server = await startTestServer();
    const offered = server.control.setOtpDelivery(delivery);
    expect((await call(server, "GET", "/v1/auth/otp/channels")).body).toEqual({ sms: offered.sms, telegram: offered.telegram });
    const reply = await ask(server, nextPhone(), channel);
    expect(reply.status).toBe(status);
    expect(status === 200 ? reply.body.channel : reply.body.error.code).toBe(answered);
  });

  it("resends through the channel asked for", async () => {
    const server = await startTestServer();
    server.control.setOtpDelivery({ mode: "channel", telegram: true });
    const phone = nextPhone();
    const { requestId } = (await ask(server, phone, "sms")).body;
    server.control.advanceClock(60_000);
    const resent = await call(server, "POST", "/v1/auth/otp/resend", { body: { requestId, phone, deviceId: "device-under-test", channel: "telegram" } });
    expect(resent.body.channel).toBe("telegram");
  });
});
