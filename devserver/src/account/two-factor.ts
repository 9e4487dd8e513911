import type { Deps } from "../deps";
import { conflict, HttpError, validationFailed } from "../errors";
import type { UserRecord } from "../store";
import { newTotpSecret, totpMatches } from "../auth/totp";
import { disableTwoFactor, enableTwoFactor, renewBackupCodes, spendTwoFactorCode } from "../auth/two-factor";

// Two-step verification as the account's owner manages it in the settings: set-up, the first code
// that turns it on, then codes from the authenticator or one-time backup codes to turn it off or
// renew them. What it turns on is what the second step of a sign-in asks for.

const ISSUER = "vexo chat";

const invalidCode = () => new HttpError(400, "two_factor_invalid", "the code is wrong or expired");

export function twoFactorStatus(user: UserRecord): { enabled: boolean; backupCodesLeft: number } {
  return { enabled: user.twoFactor !== null, backupCodesLeft: user.twoFactor?.backupCodes.length ?? 0 };
}

export function startTwoFactorSetup(user: UserRecord): { secret: string; otpauthUrl: string } {
  if (user.twoFactor) throw conflict("two-step verification is already on");
  const secret = newTotpSecret();
  user.twoFactorPending = secret;
  const label = encodeURIComponent(`${ISSUER}:${user.username ?? user.phone}`);
  const issuer = encodeURIComponent(ISSUER);
  return { secret, otpauthUrl: `otpauth://totp/${label}?secret=${secret}&issuer=${issuer}&algorithm=SHA1&digits=6&period=30` };
}

export function confirmTwoFactorSetup(deps: Deps, user: UserRecord, code: string): { backupCodes: string[] } {
  if (user.twoFactor) throw conflict("two-step verification is already on");
  const pending = user.twoFactorPending;
  if (!pending) throw validationFailed("start the set-up first");
  if (!/^\d{6}$/.test(code) || !totpMatches(pending, code, deps.clock.now())) throw invalidCode();
  return { backupCodes: enableTwoFactor(user, pending).backupCodes };
}

function requireCode(deps: Deps, user: UserRecord, code: string): void {
  if (!user.twoFactor) throw validationFailed("two-step verification is off");
  if (!spendTwoFactorCode(user, code, deps.clock.now())) throw invalidCode();
}

export function turnOffTwoFactor(deps: Deps, user: UserRecord, code: string): void {
  requireCode(deps, user, code);
  disableTwoFactor(user);
}

export function replaceBackupCodes(deps: Deps, user: UserRecord, code: string): { backupCodes: string[] } {
  requireCode(deps, user, code);
  return { backupCodes: renewBackupCodes(user) };
}
