import { randomInt } from "node:crypto";
import type { Deps } from "../deps";
import { conflict, HttpError, validationFailed } from "../errors";
import type { UserRecord } from "../store";
import { accountSettings } from "./records";
import { checkTotp, newTotpSecret } from "./totp";

// Two-step verification as the account's owner manages it: set-up, the first code that turns it
// on, then codes from the authenticator or one-time backup codes to turn it off or renew them.

const BACKUP_CODE_COUNT = 10;
// Without 0, O, 1 and I, which are easily mistaken for each other when typed from paper.
const BACKUP_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
const ISSUER = "vexo chat";

const invalidCode = () => new HttpError(400, "two_factor_invalid", "the code is wrong or expired");

function newBackupCodes(): string[] {
  const codes = new Set<string>();
  while (codes.size < BACKUP_CODE_COUNT) {
    let code = "";
    for (let i = 0; i < 8; i++) code += BACKUP_ALPHABET[randomInt(BACKUP_ALPHABET.length)];
    codes.add(code);
  }
  return [...codes];
}

/** As the user is shown them: two groups of four. */
const shown = (codes: string[]) => codes.map((code) => `${code.slice(0, 4)}-${code.slice(4)}`);

export function twoFactorStatus(deps: Deps, user: UserRecord): { enabled: boolean; backupCodesLeft: number } {
  const secrets = accountSettings(deps, user.id).twoFactor;
  return { enabled: secrets !== null, backupCodesLeft: secrets?.backupCodes.length ?? 0 };
}

export function startTwoFactorSetup(deps: Deps, user: UserRecord): { secret: string; otpauthUrl: string } {
  const record = accountSettings(deps, user.id);
  if (record.twoFactor) throw conflict("two-step verification is already on");
  const secret = newTotpSecret();
  record.pendingSecret = secret;
  const label = encodeURIComponent(`${ISSUER}:${user.username ?? user.phone}`);
  const issuer = encodeURIComponent(ISSUER);
  return { secret, otpauthUrl: `otpauth://totp/${label}?secret=${secret}&issuer=${issuer}&algorithm=SHA1&digits=6&period=30` };
}

export function enableTwoFactor(deps: Deps, user: UserRecord, code: string): { backupCodes: string[] } {
  const record = accountSettings(deps, user.id);
  if (record.twoFactor) throw conflict("two-step verification is already on");
  if (!record.pendingSecret) throw validationFailed("start the set-up first");
  if (!checkTotp(record.pendingSecret, code, deps.clock.now())) throw invalidCode();
  const backupCodes = newBackupCodes();
  record.twoFactor = { secret: record.pendingSecret, backupCodes };
  record.pendingSecret = null;
  return { backupCodes: shown(backupCodes) };
}

/** An authenticator code, or a backup code, which is spent by this use. */
function requireCode(deps: Deps, user: UserRecord, code: string): void {
  const secrets = accountSettings(deps, user.id).twoFactor;
  if (!secrets) throw validationFailed("two-step verification is off");
  if (checkTotp(secrets.secret, code, deps.clock.now())) return;
  const backup = code.replace("-", "").toUpperCase();
  const index = secrets.backupCodes.indexOf(backup);
  if (index < 0) throw invalidCode();
  secrets.backupCodes.splice(index, 1);
}

export function disableTwoFactor(deps: Deps, user: UserRecord, code: string): void {
  requireCode(deps, user, code);
  accountSettings(deps, user.id).twoFactor = null;
}

export function renewBackupCodes(deps: Deps, user: UserRecord, code: string): { backupCodes: string[] } {
  requireCode(deps, user, code);
  const backupCodes = newBackupCodes();
  accountSettings(deps, user.id).twoFactor!.backupCodes = backupCodes;
  return { backupCodes: shown(backupCodes) };
}
