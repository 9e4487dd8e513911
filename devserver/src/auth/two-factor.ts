import { randomBytes } from "node:crypto";
import type { TwoFactorChallenge, TwoFactorVerifyBody } from "@vexo/shared";
import type { Deps } from "../deps";
import { HttpError } from "../errors";
import { secretToken } from "../ids";
import type { UserRecord } from "../store";
import { requireUser } from "../users";
import { newTotpSecret, totpMatches } from "./totp";

// The second step of a sign-in: after the first step an account with two-step verification gets
// a challenge instead of tokens, and the challenge is answered with an authenticator code or one
// of the backup codes.

const CHALLENGE_TTL_SEC = 300;
const CHALLENGE_ATTEMPTS = 5;
const BACKUP_CODE_COUNT = 10;

export interface TwoFactorSetup {
  secret: string;
  /** As the user would write them down: XXXX-XXXX. */
  backupCodes: string[];
}

const backupKey = (code: string) => code.replace("-", "").toUpperCase();

/** A fresh set of backup codes, as the user is shown them; the account keeps them without the dash. */
export function newBackupCodes(): string[] {
  return Array.from({ length: BACKUP_CODE_COUNT }, () => {
    const text = randomBytes(4).toString("hex").toUpperCase();
    return `${text.slice(0, 4)}-${text.slice(4)}`;
  });
}

/** Turns two-step verification on for an account, with the secret given (or a new one) and new backup codes. */
export function enableTwoFactor(user: UserRecord, secret = newTotpSecret()): TwoFactorSetup {
  const backupCodes = newBackupCodes();
  user.twoFactor = { secret, backupCodes: backupCodes.map(backupKey) };
  user.twoFactorPending = null;
  return { secret, backupCodes };
}

/** Replaces the account's backup codes; the set before stops working. */
export function renewBackupCodes(user: UserRecord): string[] {
  const backupCodes = newBackupCodes();
  if (user.twoFactor) user.twoFactor.backupCodes = backupCodes.map(backupKey);
  return backupCodes;
}

/** An authenticator code, or a backup code, which is spent by this use. */
export function spendTwoFactorCode(user: UserRecord, code: string, atMs: number): boolean {
  const secrets = user.twoFactor;
  if (!secrets) return false;
  if (/^\d{6}$/.test(code)) return totpMatches(secrets.secret, code, atMs);
  const index = secrets.backupCodes.indexOf(backupKey(code));
  if (index < 0) return false;
  secrets.backupCodes.splice(index, 1);
  return true;
}

export function disableTwoFactor(user: UserRecord): void {
  user.twoFactor = null;
}

export function openChallenge(deps: Deps, user: UserRecord): TwoFactorChallenge {
  const challenge = {
    id: secretToken("vx2_"),
    userId: user.id,
    expiresAt: deps.clock.now() + CHALLENGE_TTL_SEC * 1000,
    attemptsLeft: CHALLENGE_ATTEMPTS,
  };
  deps.store.twoFactorChallenges.set(challenge.id, challenge);
  return { twoFactorRequired: true, challengeId: challenge.id, expiresInSec: CHALLENGE_TTL_SEC };
}

/** Checks the second step and answers the account it signs in; the challenge is then spent. */
export function answerChallenge(deps: Deps, body: TwoFactorVerifyBody): UserRecord {
  const challenge = deps.store.twoFactorChallenges.get(body.challengeId);
  if (!challenge || deps.clock.now() >= challenge.expiresAt) {
    deps.store.twoFactorChallenges.delete(body.challengeId);
    throw new HttpError(400, "otp_expired", "the two-step challenge is over; sign in again");
  }
  const user = requireUser(deps, challenge.userId);
  if (!spendTwoFactorCode(user, body.code, deps.clock.now())) {
    challenge.attemptsLeft -= 1;
    if (challenge.attemptsLeft <= 0) {
      deps.store.twoFactorChallenges.delete(challenge.id);
      throw new HttpError(429, "rate_limited", "too many wrong two-step codes; sign in again");
    }
    throw new HttpError(400, "two_factor_invalid", "wrong two-step code", { remainingAttempts: challenge.attemptsLeft });
  }
  deps.store.twoFactorChallenges.delete(challenge.id);
  return user;
}
