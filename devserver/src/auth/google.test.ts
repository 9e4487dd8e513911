import { createHash, randomBytes } from "node:crypto";
import { authResultSchema, googleExchangeResponseSchema } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { call, seededAccount, startTestServer, testDevice } from "../testing/harness";

type Server = Awaited<ReturnType<typeof startTestServer>>;

function pkce() {
  const verifier = randomBytes(32).toString("base64url");
  return { verifier, challenge: createHash("sha256").update(verifier).digest("base64url") };
}

/** Starts a flow and follows the consent page as a browser would: answers where it sends the browser. */
async function roundTrip(server: Server, body: Record<string, unknown>, token?: string) {
  const started = await call(server, "POST", "/v1/auth/oauth/google/start", { body, ...(token ? { token } : {}) });
  expect(started.status).toBe(200);
  const authUrl = new URL(started.body.authUrl);
  expect(authUrl.origin).toBe(server.url);
  const consent = await fetch(authUrl, { redirect: "manual" });
  expect(consent.status).toBe(302);
  return new URL(consent.headers.get("location")!);
}

const exchange = (server: Server, ticket: string, codeVerifier: string, device: unknown = testDevice()) =>
  call(server, "POST", "/v1/auth/oauth/google/exchange", { body: { ticket, codeVerifier, device } });

describe("the stand-in Google provider", () => {
  it("sends the desktop back by deep link and checks the verifier against the challenge", async () => {
    const server = await startTestServer();
    const { me } = seededAccount(server, "Гугл", "google_user");
    server.control.linkGoogle(me.id);
    const { verifier, challenge } = pkce();
    const back = await roundTrip(server, { codeChallenge: challenge, mode: "login", platform: "desktop" });
    expect(back.protocol).toBe("zurodere:");
    expect(back.host).toBe("auth");
    const ticket = back.searchParams.get("ticket")!;
    expect(ticket.length).toBeGreaterThanOrEqual(20);

    const wrong = await exchange(server, ticket, pkce().verifier);
    expect([wrong.status, wrong.body.error.code]).toEqual([400, "oauth_failed"]);
    // A refused attempt spends the ticket too.
    expect((await exchange(server, ticket, verifier)).body.error.code).toBe("oauth_failed");

    const again = pkce();
    const next = await roundTrip(server, { codeChallenge: again.challenge, mode: "login", platform: "desktop" });
    const answer = googleExchangeResponseSchema.parse((await exchange(server, next.searchParams.get("ticket")!, again.verifier)).body);
    expect(answer.kind).toBe("login");
    const auth = authResultSchema.parse(answer.kind === "login" ? answer.auth : null);
    expect(auth.user).toMatchObject({ id: me.id, linkedProviders: ["google"] });
    expect((await call(server, "GET", "/v1/me", { token: auth.tokens.accessToken })).status).toBe(200);
  });

  it("answers each outcome: not linked, linked by a signed-in account, and two-step", async () => {
    const server = await startTestServer();
    server.control.setGoogleAccount("google-outcomes");
    const login = async () => {
      const { verifier, challenge } = pkce();
      const back = await roundTrip(server, { codeChallenge: challenge, mode: "login", platform: "desktop" });
      return exchange(server, back.searchParams.get("ticket")!, verifier);
    };
    const unlinked = await login();
    expect([unlinked.status, unlinked.body.error.code]).toEqual([404, "oauth_not_linked"]);

    const { me, token } = seededAccount(server, "Связка", "link_user");
    const { challenge } = pkce();
    const noToken = await call(server, "POST", "/v1/auth/oauth/google/start", { body: { codeChallenge: challenge, mode: "link", platform: "desktop" } });
    expect([noToken.status, noToken.body.error.code]).toEqual([401, "unauthorized"]);
    const link = pkce();
    const back = await roundTrip(server, { codeChallenge: link.challenge, mode: "link", platform: "desktop" }, token);
    // The exchange carries no token: the account comes from the start.
    const linked = googleExchangeResponseSchema.parse((await exchange(server, back.searchParams.get("ticket")!, link.verifier, undefined)).body);
    expect(linked).toMatchObject({ kind: "linked", user: { id: me.id, linkedProviders: ["google"] } });
    expect((await login()).body.kind).toBe("login");

    server.control.setTwoFactor(me.id, true);
    const second = googleExchangeResponseSchema.parse((await login()).body);
    expect(second.kind).toBe("two_factor");
    const challengeId = second.kind === "two_factor" ? second.challenge.challengeId : "";
    const verified = await call(server, "POST", "/v1/auth/2fa/verify", {
      body: { challengeId, code: server.control.twoFactorCode(me.id), device: testDevice() },
    });
    expect(authResultSchema.parse(verified.body).user.id).toBe(me.id);
  });

  it("sends a browser back only to a page of this machine", async () => {
    const server = await startTestServer();
    const { challenge } = pkce();
    const start = (webOrigin?: string) =>
      call(server, "POST", "/v1/auth/oauth/google/start", {
        body: { codeChallenge: challenge, mode: "login", platform: "web", ...(webOrigin ? { webOrigin } : {}) },
      });
    for (const origin of ["https://evil.example/", "http://10.0.0.2:5173/", undefined]) {
      expect((await start(origin)).body.error.code, String(origin)).toBe("validation_failed");
    }
    const back = await roundTrip(server, { codeChallenge: challenge, mode: "login", platform: "web", webOrigin: "http://127.0.0.1:5173/app/" });
    expect(back.origin + back.pathname).toBe("http://127.0.0.1:5173/app/auth/callback");
    expect(back.searchParams.get("ticket")).toMatch(/^vxg_/);
  });

  it("refuses an old ticket, an unknown consent state and a login without a device", async () => {
    const server = await startTestServer();
    const { me } = seededAccount(server, "Поздно", "late_user");
    server.control.linkGoogle(me.id);
    const { verifier, challenge } = pkce();
    const late = await roundTrip(server, { codeChallenge: challenge, mode: "login", platform: "desktop" });
    server.control.advanceClock(121_000);
    expect((await exchange(server, late.searchParams.get("ticket")!, verifier)).body.error.code).toBe("oauth_failed");

    const unknown = await fetch(`${server.url}/oauth/google/authorize?state=nope`, { redirect: "manual" });
    expect(unknown.status).toBe(400);

    const fresh = pkce();
    const back = await roundTrip(server, { codeChallenge: fresh.challenge, mode: "login", platform: "desktop" });
    const noDevice = await call(server, "POST", "/v1/auth/oauth/google/exchange", {
      body: { ticket: back.searchParams.get("ticket"), codeVerifier: fresh.verifier },
    });
    expect(noDevice.body.error.code).toBe("validation_failed");
  });
});
