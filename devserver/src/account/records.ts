import type { Deps } from "../deps";
import type { UserRecord } from "../store";
import { meView } from "../users";
import type { Me } from "@vexo/shared";

export type Provider = Me["linkedProviders"][number];

// What an account keeps beside its profile: two-step verification, the recovery e-mail and the
// sign-in providers linked to it.

export interface TwoFactorSecrets {
  /** Base32 authenticator secret. */
  secret: string;
  /** Unused backup codes, upper case without the dash. */
  backupCodes: string[];
}

export interface AccountSettingsRecord {
  twoFactor: TwoFactorSecrets | null;
  /** The secret of a set-up that waits for its first code. */
  pendingSecret: string | null;
  email: string | null;
  emailVerified: boolean;
  /** Providers besides the phone number, in linking order. */
  providers: Provider[];
}

export function accountSettings(deps: Deps, userId: string): AccountSettingsRecord {
  let record = deps.store.accountSettings.get(userId);
  if (!record) {
    record = { twoFactor: null, pendingSecret: null, email: null, emailVerified: false, providers: [] };
    deps.store.accountSettings.set(userId, record);
  }
  return record;
}

/** The account as its owner sees it, with what it keeps beside the profile. */
export function accountView(deps: Deps, user: UserRecord): Me {
  const base = meView(user);
  const record = deps.store.accountSettings.get(user.id);
  if (!record) return base;
  return {
    ...base,
    email: record.email,
    emailVerified: record.emailVerified,
    linkedProviders: [...new Set([...base.linkedProviders, ...record.providers])],
    twoFactorEnabled: base.twoFactorEnabled || record.twoFactor !== null,
  };
}
