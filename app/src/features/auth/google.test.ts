import type { AuthTokens } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keys } from "@/cache";
import { createServices } from "@/lib/services";
import { errorAnswer, fakeHttp, jsonAnswer, type Reply } from "@/lib/testing/fake-http";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { initPlatform, type Platform } from "@/platform";
import { useSession } from "@/stores/session";
import { completeGoogleSignIn, EXPIRED_TEXT, isAuthCallback, startGoogleSignIn, VERIFIER_KEY } from "./google";

const SERVER = "http://127.0.0.1:1";
const TICKET = "vxg_ticket-from-the-provider-0001";
const initialSession = useSession.getState();

afterEach(() => {
  useSession.setState(initialSession, true);
  sessionStorage.clear();
  vi.restoreAllMocks();
});

/** Services over a scripted server; `oauthPlatform` as the desktop host or the browser build gives it. */
async function setUp(replies: Reply[], oauthPlatform: Platform["oauthPlatform"] = "desktop") {
  const { http, requests } = fakeHttp(...replies);
  const opened: Array<[string, string | undefined]> = [];
  const { platform } = testPlatform(memoryStore().store);
  const host: Platform = { ...platform, http, oauthPlatform, openUrl: async (url, purpose) => void opened.push([url, purpose]) };
  await initPlatform(host);
  const built = createServices(host, new QueryClient(), { apiUrl: SERVER, binding: memoryBinding() });
  vi.spyOn(built, "completeSignIn").mockResolvedValue();
  return { built, requests, opened };
}

const tokens = (): AuthTokens => ({
  accessToken: "vxa_access-token-for-linking",
  accessExpiresAt: new Date(Date.now() + 600_000).toISOString(),
  refreshToken: "vxr_refresh-token-for-linking",
  refreshExpiresAt: new Date(Date.now() + 86_400_000).toISOString(),
});

const startAnswer = jsonAnswer(200, { authUrl: "https://accounts.example.com/o/oauth2/auth?state=s" });
const json = (body: string | undefined) => JSON.parse(body ?? "null") as Record<string, unknown>;

describe("isAuthCallback", () => {
  it.each([
    { url: `zurodere://auth?ticket=${TICKET}`, callback: true },
    { url: "zurodere://auth", callback: true },
    { url: "zurodere:///auth?ticket=x", callback: false },
    { url: "zurodere://c/news", callback: false },
    { url: "zurodere://join/abc", callback: false },
    { url: `${window.location.origin}/app/auth/callback?ticket=x`, callback: true },
    { url: `${window.location.origin}/auth/callback`, callback: true },
    { url: `${window.location.origin}/auth/callback/extra`, callback: false },
    // Another site's page must not take the pending verifier.
    { url: "https://elsewhere.example/app/auth/callback?ticket=x", callback: false },
    { url: "https://vexo.example/c/news", callback: false },
    { url: "not a url", callback: false },
    { url: "", callback: false },
  ])("$url: $callback", ({ url, callback }) => {
    expect(isAuthCallback(url)).toBe(callback);
  });
});

describe("startGoogleSignIn", () => {
  it("sends the challenge of a stored verifier and opens the answer as a sign-in page", async () => {
    const { requests, opened } = await setUp([startAnswer]);
    await startGoogleSignIn("login");
    const body = json(requests[0]!.body);
    expect(body).toEqual({ codeChallenge: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/), mode: "login", platform: "desktop" });
    expect(sessionStorage.getItem(VERIFIER_KEY)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(requests[0]!.headers?.Authorization).toBeUndefined();
    expect(opened).toEqual([["https://accounts.example.com/o/oauth2/auth?state=s", "sign-in"]]);
  });

  it("sends the bearer token for a link from a signed-in account", async () => {
    const { built, requests } = await setUp([startAnswer]);
    await built.session.adopt(tokens());
    await startGoogleSignIn("link");
    expect(json(requests[0]!.body).mode).toBe("link");
    expect(requests[0]!.headers?.Authorization).toBe("Bearer vxa_access-token-for-linking");
  });

  it("names the page's own address as the way back in the browser build", async () => {
    const { requests } = await setUp([startAnswer], "web");
    await startGoogleSignIn("login");
    expect(json(requests[0]!.body)).toMatchObject({ platform: "web", webOrigin: `${window.location.origin}/` });
  });

  it.each(["file:///etc/passwd", "smb://share/x", "http://accounts.example.com/", "mailto:a@b.example", "not a url"])(
    "refuses to open %s, keeping the pending verifier",
    async (authUrl) => {
      const { opened } = await setUp([jsonAnswer(200, { authUrl })]);
      await expect(startGoogleSignIn("login")).rejects.toThrow(/cannot open/);
      expect(opened).toEqual([]);
      expect(sessionStorage.getItem(VERIFIER_KEY)).not.toBeNull();
    },
  );

  it("opens a development server's page on this machine over http", async () => {
    const { opened } = await setUp([jsonAnswer(200, { authUrl: "http://127.0.0.1:3000/oauth/google/authorize?state=s" })]);
    await startGoogleSignIn("login");
    expect(opened).toHaveLength(1);
  });
});

describe("completeGoogleSignIn", () => {
  const me = { ...fixtures.me, linkedProviders: [] as "google"[] };
  const auth = { tokens: tokens(), user: me, isNewUser: false, needsOnboarding: false };

  it("exchanges once; the same callback again fails with the expired text and asks nothing", async () => {
    const { built, requests } = await setUp([startAnswer, jsonAnswer(200, { kind: "login", auth })]);
    await startGoogleSignIn("login");
    const verifier = sessionStorage.getItem(VERIFIER_KEY);
    const url = `zurodere://auth?ticket=${TICKET}`;
    await expect(completeGoogleSignIn(url)).resolves.toBe("login");
    expect(json(requests[1]!.body)).toMatchObject({ ticket: TICKET, codeVerifier: verifier, device: { os: "web" } });
    expect(requests[1]!.headers?.Authorization).toBeUndefined();
    expect(built.completeSignIn).toHaveBeenCalledWith(auth);

    await expect(completeGoogleSignIn(url)).rejects.toThrow(EXPIRED_TEXT);
    expect(requests).toHaveLength(2);
  });

  it("takes the verifier from the tab's storage after a reload, and spends it on a refused exchange", async () => {
    const { requests } = await setUp([errorAnswer(404, "oauth_not_linked")]);
    sessionStorage.setItem(VERIFIER_KEY, "stored-verifier-of-a-page-loaded-before-0123456");
    await expect(completeGoogleSignIn(`zurodere://auth?ticket=${TICKET}`)).rejects.toMatchObject({ code: "oauth_not_linked" });
    expect(json(requests[0]!.body).codeVerifier).toBe("stored-verifier-of-a-page-loaded-before-0123456");
    expect(sessionStorage.getItem(VERIFIER_KEY)).toBeNull();
  });

  it("fails without a ticket, and the verifier is spent all the same", async () => {
    const { requests } = await setUp([]);
    sessionStorage.setItem(VERIFIER_KEY, "stored-verifier-of-a-page-loaded-before-0123456");
    await expect(completeGoogleSignIn("zurodere://auth")).rejects.toThrow(EXPIRED_TEXT);
    expect(sessionStorage.getItem(VERIFIER_KEY)).toBeNull();
    expect(requests).toEqual([]);
  });

  it("passes a second step to the wizard and a link to the account", async () => {
    const { built } = await setUp([
      startAnswer,
      jsonAnswer(200, { kind: "two_factor", challenge: { twoFactorRequired: true, challengeId: "vx2_challenge-id-of-the-server", expiresInSec: 300 } }),
      startAnswer,
      jsonAnswer(200, { kind: "linked", user: { ...me, linkedProviders: ["google"] } }),
    ]);
    await startGoogleSignIn("login");
    await expect(completeGoogleSignIn(`zurodere://auth?ticket=${TICKET}`)).resolves.toBe("two_factor");
    expect(useSession.getState().twoFactorChallenge).toBe("vx2_challenge-id-of-the-server");
    expect(built.completeSignIn).not.toHaveBeenCalled();

    await startGoogleSignIn("link");
    await expect(completeGoogleSignIn(`zurodere://auth?ticket=${TICKET}`)).resolves.toBe("linked");
    expect(useSession.getState().me?.linkedProviders).toEqual(["google"]);
    expect(built.queryClient.getQueryData(keys.me)).toMatchObject({ linkedProviders: ["google"] });
  });
});
