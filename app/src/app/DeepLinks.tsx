import { useEffect, useRef } from "react";
import { completeGoogleSignIn, isAuthCallback } from "@/features/auth/google";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { toast } from "@/ui";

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

/** Acts on the links the application is opened with, each at most once per page load. */
export function DeepLinks() {
  const handled = useRef(new Set<string>());

  useEffect(() => {
    const handle = (urls: string[]) => {
      for (const url of urls) {
        if (handled.current.has(url) || !isAuthCallback(url)) continue;
        handled.current.add(url);
        void finishSignIn(url);
      }
    };
    const links = services().platform.deepLinks;
    let stop: (() => void) | null = null;
    let ended = false;
    void links.current().then(handle, () => {});
    void links.listen(handle).then(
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
