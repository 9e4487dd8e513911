import { ApiError } from "@/lib/api-error";

/**
 * How one failed attempt is judged: `offline` waits for the connection, `later` is a server
 * that could not take the message now (5xx, rate limit), `failed` is a refusal of the message.
 */
export type FailureKind = "offline" | "later" | "failed";

export function judgeFailure(error: unknown): FailureKind {
  if (!(error instanceof ApiError)) return "failed";
  if (error.code === "network") return "offline";
  if (error.status >= 500 || error.code === "rate_limited") return "later";
  return "failed";
}

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
