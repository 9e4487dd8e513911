import type { OtpRequestResponse } from "@vexo/shared";

export type Step = "welcome" | "phone" | "code" | "twofactor" | "profile" | "done";

/** The order progress and slide direction follow; `done` stands outside it. */
export const STEP_ORDER: readonly Step[] = ["welcome", "phone", "code", "twofactor", "profile"];

/** The last code sent: its number, the server's answer and when it was sent (local ms). */
export interface CodeState {
  phone: string;
  otp: OtpRequestResponse;
  sentAt: number;
}

/** The step on screen: the session decides for a profile to complete or a second step pending. */
export function shownStep(chosen: Step, onboarding: boolean, challengePending: boolean): Step {
  if (chosen === "done") return chosen;
  if (onboarding) return "profile";
  if (challengePending) return "twofactor";
  return chosen;
}

function position(step: Step): number {
  const at = STEP_ORDER.indexOf(step);
  return at < 0 ? STEP_ORDER.length : at;
}

/** +1 when the target lies at or after the shown step, else -1. */
export function directionTo(target: Step, shown: Step): 1 | -1 {
  return position(target) >= position(shown) ? 1 : -1;
}

/** The progress dots: one per step, the second step only while it is pending. */
export function progressSteps(challengePending: boolean): Step[] {
  return challengePending ? ["phone", "code", "twofactor", "profile"] : ["phone", "code", "profile"];
}

export function reached(dot: Step, shown: Step): boolean {
  return position(dot) <= position(shown);
}
