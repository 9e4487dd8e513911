import type { AuthResult } from "@vexo/shared";
import { useRef, useState } from "react";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";

export interface SignInCheckOptions {
  /** Called once the session is stored for an account that still needs its profile. */
  onNeedsProfile: () => void;
  /** Empties the step's own fields after a failed check. */
  onFailed: () => void;
  errorText?: (error: unknown) => string;
}

/**
 * One code check of a sign-in step and what follows it: the session is stored first, and only
 * then does a new account move on to its profile. When storing fails (the secure store refusing
 * the refresh token) the checked result is kept, so `retry` finishes the same sign-in without a
 * new code: the one that was checked has been spent.
 */
export function useSignInCheck({ onNeedsProfile, onFailed, errorText = humanError }: SignInCheckOptions) {
  // A new input after each failed check (empty, and shaking on arrival), or on `renew`.
  const [instance, setInstance] = useState(0);
  const [checkFailed, setCheckFailed] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [unfinished, setUnfinished] = useState<{ result: AuthResult; text: string } | null>(null);
  const running = useRef(false);

  const failed = (text: string) => {
    setError(text);
    setCheckFailed(true);
    setInstance((n) => n + 1);
    onFailed();
  };

  const finish = async (result: AuthResult): Promise<boolean> => {
    try {
      await services().completeSignIn(result);
    } catch (failure) {
      setUnfinished({ result, text: humanError(failure) });
      return false;
    }
    setUnfinished(null);
    if (result.needsOnboarding) onNeedsProfile();
    return true;
  };

  /** Runs a check unless one runs already; `ask` answers the result, or null when it led elsewhere. */
  const check = async (ask: () => Promise<AuthResult | null>) => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    setError(null);
    try {
      const result = await ask();
      if (result && !(await finish(result))) failed("");
    } catch (failure) {
      failed(errorText(failure));
    } finally {
      running.current = false;
      setChecking(false);
    }
  };

  const retry = async () => {
    if (!unfinished || running.current) return;
    running.current = true;
    setChecking(true);
    try {
      await finish(unfinished.result);
    } finally {
      running.current = false;
      setChecking(false);
    }
  };

  const shown = unfinished?.text ?? error;
  return {
    check,
    retry,
    instance,
    checking,
    /** The text under the input: a sign-in left unfinished, else the last error. */
    error: shown || null,
    /** The red look of the boxes: an error shown after a failed check. */
    errorLook: Boolean(shown) && checkFailed,
    unfinished: unfinished !== null,
    setError,
    clearError: () => setError(null),
    /** A fresh, empty input (after a resend). */
    renew: () => setInstance((n) => n + 1),
    resetLook: () => setCheckFailed(false),
  };
}
