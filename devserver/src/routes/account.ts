import {
  deleteAccountBodySchema,
  emailLinkBodySchema,
  twoFactorBackupCodesSchema,
  twoFactorCodeBodySchema,
  twoFactorSetupResponseSchema,
  twoFactorStatusSchema,
} from "@vexo/shared";
import { z } from "zod";
import { deleteAccount, linkEmail, unlinkGoogle } from "../account/account";
import { confirmTwoFactorSetup, replaceBackupCodes, startTwoFactorSetup, turnOffTwoFactor, twoFactorStatus } from "../account/two-factor";
import type { Deps } from "../deps";
import { accountOf, json, noContent, type Route } from "../http/router";
import { readBody } from "../http/validate";
import { route } from "./route";

const sentSchema = z.object({ sent: z.boolean() });

/** What the account's owner changes in the settings: two-step verification, e-mail, providers, deletion. */
export function accountRoutes(deps: Deps): Route[] {
  const userOf = (context: Parameters<Route["handle"]>[0]) => accountOf(context).user;
  return [
    route("GET", "/v1/me/2fa", "me.twoFactor.status", (context) => json(twoFactorStatusSchema, twoFactorStatus(userOf(context)))),
    route("POST", "/v1/me/2fa/setup", "me.twoFactor.setup", (context) =>
      json(twoFactorSetupResponseSchema, startTwoFactorSetup(userOf(context)))),
    route("POST", "/v1/me/2fa/enable", "me.twoFactor.enable", (context) => {
      const { code } = readBody(twoFactorCodeBodySchema, context.body);
      return json(twoFactorBackupCodesSchema, confirmTwoFactorSetup(deps, userOf(context), code));
    }),
    route("POST", "/v1/me/2fa/disable", "me.twoFactor.disable", (context) => {
      turnOffTwoFactor(deps, userOf(context), readBody(twoFactorCodeBodySchema, context.body).code);
      return noContent();
    }),
    route("POST", "/v1/me/2fa/backup-codes", "me.twoFactor.backupCodes", (context) => {
      const { code } = readBody(twoFactorCodeBodySchema, context.body);
      return json(twoFactorBackupCodesSchema, replaceBackupCodes(deps, userOf(context), code));
    }),
    route("POST", "/v1/me/email", "me.linkEmail", (context) => {
      linkEmail(deps, userOf(context), readBody(emailLinkBodySchema, context.body).email);
      return json(sentSchema, { sent: true });
    }),
    route("DELETE", "/v1/me/identities/google", "me.unlinkGoogle", (context) => {
      unlinkGoogle(userOf(context));
      return noContent();
    }),
    route("DELETE", "/v1/me", "me.remove", (context) => {
      readBody(deleteAccountBodySchema, context.body);
      deleteAccount(deps, userOf(context));
      return noContent();
    }),
  ];
}
