import { DEEP_LINK_SCHEME } from "@vexo/shared/constants";
import { keys } from "@/cache";
import { challengeFor, createVerifier } from "@/lib/pkce";
import { deviceInfo } from "@/lib/device";
import { services } from "@/lib/services";
import { checkOpenableUrl } from "@/platform/open-url-scope";
import { useSession } from "@/stores/session";
import { answered } from "./answered";

export const VERIFIER_KEY = "vexo.oauth.verifier";
export const EXPIRED_TEXT = "Сессия входа через Google устарела. Попробуйте ещё раз";

export type GoogleMode = "login" | "link";
export type GoogleOutcome = "login" | "two_factor" | "linked";

// One Google sign-in may be pending: its verifier lives in memory and, for a page loaded anew by
// the return from the provider, in the tab's session storage.
let pending: string | null = null;
const returned = new Set<() => void>();

/** Calls `listener` whenever a Google sign-in comes back, however it ends; answers the unsubscribe. */
export function onGoogleReturn(listener: () => void): () => void {
  returned.add(listener);
  return () => {
    returned.delete(listener);
  };
}

function storage(): Storage | null {
  try {
    return sessionStorage;
  } catch {
    return null;
  }
}

function keep(verifier: string): void {
  pending = verifier;
  try {
    storage()?.setItem(VERIFIER_KEY, verifier);
  } catch {
    // Memory alone serves a page that stays loaded, as the desktop page does.
  }
}

/** Takes the pending verifier out of both places, so a second delivery of a callback finds none. */
function takeVerifier(): string | null {
  let verifier = pending;
  pending = null;
  try {
    verifier ??= storage()?.getItem(VERIFIER_KEY) ?? null;
    storage()?.removeItem(VERIFIER_KEY);
  } catch {
    // Nothing stored there.
  }
  return verifier;
}

/** Asks the server for Google's page and hands it to the system (or, in a browser, goes there). */
export async function startGoogleSignIn(mode: GoogleMode): Promise<void> {
  const verifier = createVerifier();
  keep(verifier);
  const host = services().platform;
  const web = host.oauthPlatform === "web";
  const { authUrl } = answered(
    await services().api.auth.googleStart({
      codeChallenge: await challengeFor(verifier),
      mode,
      platform: host.oauthPlatform,
      ...(web ? { webOrigin: `${window.location.origin}${import.meta.env.BASE_URL}` } : {}),
    }),
    "Google start",
  );
  await host.openUrl(checkOpenableUrl(authUrl, undefined, "sign-in"), "sign-in");
}

/**
 * A Google sign-in callback: the desktop's deep link `zurodere://auth?…` (some URL readers leave
 * the host in the path), or, in the browser build, this page's own `…/auth/callback` address.
 * A link to another site is not one: it must not consume the pending verifier.
 */
export function isAuthCallback(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === `${DEEP_LINK_SCHEME}:`) {
    return parsed.host === "auth" || (parsed.host === "" && parsed.pathname.startsWith("//auth"));
  }
  if (typeof window === "undefined" || parsed.origin !== window.location.origin) return false;
  return parsed.pathname.endsWith("/auth/callback");
}

/** Exchanges the callback's ticket with the pending verifier; the verifier is spent either way. */
export async function completeGoogleSignIn(url: string): Promise<GoogleOutcome> {
  try {
    return await exchange(url);
  } finally {
    for (const listener of [...returned]) listener();
  }
}

async function exchange(url: string): Promise<GoogleOutcome> {
  let ticket: string | null = null;
  try {
    ticket = new URL(url).searchParams.get("ticket");
  } catch {
    // No ticket in a text that is no URL.
  }
  const verifier = takeVerifier();
  if (!ticket || !verifier) throw new Error(EXPIRED_TEXT);
  const { api, completeSignIn, queryClient } = services();
  const answer = answered(
    await api.auth.googleExchange({ ticket, codeVerifier: verifier, device: await deviceInfo() }),
    "Google exchange",
  );
  switch (answer.kind) {
    case "login":
      await completeSignIn(answer.auth);
      return "login";
    case "two_factor":
      useSession.getState().setTwoFactorChallenge(answer.challenge.challengeId);
      return "two_factor";
    case "linked":
      queryClient.setQueryData(keys.me, answer.user);
      useSession.getState().setMe(answer.user);
      return "linked";
  }
}
