import { useEffect, useRef } from "react";
import { completeGoogleSignIn, isAuthCallback } from "@/features/auth/google";
import { humanError } from "@/lib/api-error";
import { parseDoriLink } from "@/lib/links";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { useUi, type DoriPreviewRef } from "@/stores/ui";
import { toast } from "@/ui/toast";

const DONE_TEXT = { login: "Вход выполнен", linked: "Google-аккаунт привязан", two_factor: null } as const;

/** A plain error (the expired sign-in) carries its own text; a server refusal has its code's. */
function failureText(error: unknown): string {
  return error instanceof Error && !("code" in error) ? error.message : humanError(error);
}

/** The browser build shows the sign-in callback's address until it is handled; then the app's own. */
function leaveCallbackAddress(): void {
  if (services().platform.kind !== "web") return;
  const base = import.meta.env.BASE_URL;
  if (window.location.pathname.startsWith(`${base}auth/callback`)) {
    window.history.replaceState(window.history.state, "", base);
  }
}

async function finishSignIn(url: string): Promise<void> {
  try {
    const text = DONE_TEXT[await completeGoogleSignIn(url)];
    if (text) toast(text, "success");
  } catch (error) {
    toast(failureText(error), "error");
  } finally {
    leaveCallbackAddress();
  }
}

/**
 * Opens a chat's join preview now when the account is ready, else at the first moment it is: a
 * link that arrives before sign-in (or during the profile step) waits for the application frame.
 */
export function openWhenReady(preview: DoriPreviewRef): void {
  if (useSession.getState().status === "ready") {
    useUi.getState().openPreview(preview);
    return;
  }
  const stop = useSession.subscribe((state) => {
    if (state.status !== "ready") return;
    stop();
    useUi.getState().openPreview(preview);
  });
}

/** What becomes of a link that names no chat: a sign-in callback is recognised and finished. */
export interface AuthCallbacks {
  recognises(url: string): boolean;
  finish(url: string): void;
}

const googleCallbacks: AuthCallbacks = { recognises: isAuthCallback, finish: (url) => void finishSignIn(url) };

export interface LinkRoutes {
  openPreview(preview: DoriPreviewRef): void;
  auth: AuthCallbacks;
}

/**
 * Acts on each link at most once per page load, however often the platform reports it; chat links
 * come before sign-in callbacks, and anything else is left alone.
 */
export function handleLinks(urls: readonly string[], handled: Set<string>, routes: LinkRoutes): void {
  for (const url of urls) {
    if (handled.has(url)) continue;
    const preview = parseDoriLink(url);
    if (preview !== null) {
      handled.add(url);
      routes.openPreview(preview);
      continue;
    }
    if (!routes.auth.recognises(url)) continue;
    handled.add(url);
    routes.auth.finish(url);
  }
}

const routes: LinkRoutes = { openPreview: openWhenReady, auth: googleCallbacks };

/** Routes the links the application is opened with, and those that reach it later. */
export function DeepLinks() {
  // Kept across a remount of the same page (React's development double mount included).
  const handled = useRef(new Set<string>());

  useEffect(() => {
    const { deepLinks } = services().platform;
    const handle = (urls: string[]) => handleLinks(urls, handled.current, routes);
    let stop: (() => void) | null = null;
    let ended = false;
    deepLinks.current().then(handle, () => {});
    deepLinks.listen(handle).then(
      (unlisten) => {
        if (ended) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      ended = true;
      stop?.();
    };
  }, []);
  return null;
}
