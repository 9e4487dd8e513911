import { useNow } from "@/hooks/useNow";

export const COUNTDOWN_TICK_MS = 250;

/** Whole seconds until a resend is allowed, never below 0. */
export function secondsLeft(sentAt: number, resendAfterSec: number, now: number): number {
  return Math.max(0, Math.ceil((sentAt + resendAfterSec * 1000 - now) / 1000));
}

/** m:ss, as in 0:59 and 1:05. */
export function formatCountdown(seconds: number): string {
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

export function useCountdown(sentAt: number, resendAfterSec: number): number {
  return secondsLeft(sentAt, resendAfterSec, useNow(COUNTDOWN_TICK_MS));
}
