import { useEffect, useRef } from "react";
import { parseDoriLink } from "@/lib/links";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { useUi, type DoriPreviewRef } from "@/stores/ui";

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

/**
 * What becomes of a link that names no chat. Google sign-in callbacks plug in here: the sign-in
 * code gives `recognises` (its `isAuthCallback`) and `finish` (`completeGoogleSignIn` with its
 * toasts and the address-bar clean-up); until then no link is taken for one.
 */
export interface AuthCallbacks {
  recognises(url: string): boolean;
  finish(url: string): void;
}

export const noAuthCallbacks: AuthCallbacks = { recognises: () => false, finish: () => {} };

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

/** Routes the links the application is opened with, and those that reach it later. */
export function DeepLinks({ auth = noAuthCallbacks }: { auth?: AuthCallbacks }) {
  // Kept across a remount of the same page (React's development double mount included).
  const handled = useRef(new Set<string>());
  const routes = useRef<LinkRoutes>({ openPreview: openWhenReady, auth });
  routes.current.auth = auth;

  useEffect(() => {
    const { deepLinks } = services().platform;
    const handle = (urls: string[]) => handleLinks(urls, handled.current, routes.current);
    let stop: (() => void) | null = null;
    let gone = false;
    deepLinks.current().then(handle, () => {});
    deepLinks.listen(handle).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return null;
}
