import {
  authResultSchema,
  authTokensSchema,
  googleExchangeBodySchema,
  googleExchangeResponseSchema,
  googleStartBodySchema,
  googleStartResponseSchema,
  otpChannelsResponseSchema,
  otpRequestBodySchema,
  otpRequestResponseSchema,
  otpResendBodySchema,
  otpVerifyBodySchema,
  otpVerifyResponseSchema,
  refreshBodySchema,
  sessionsResponseSchema,
  twoFactorVerifyBodySchema,
} from "@vexo/shared";
import { offeredChannels } from "../auth/delivery";
import { exchangeGoogle, startGoogle } from "../auth/google";
import { requestCode, resendCode, verifyCode } from "../auth/otp";
import { authenticate, endSession, liveSessions, refreshSession, requireOwnSession, sessionView, signedIn } from "../auth/sessions";
import { answerChallenge, openChallenge } from "../auth/two-factor";
import type { Deps } from "../deps";
import { accountOf, json, noContent, type Route } from "../http/router";
import { readBody } from "../http/validate";
import { route } from "./route";

export function authRoutes(deps: Deps): Route[] {
  return [
    route("GET", "/v1/auth/otp/channels", "auth.otpChannels", () =>
      json(otpChannelsResponseSchema, offeredChannels(deps)), false),
    route("POST", "/v1/auth/otp/request", "auth.requestOtp", ({ body }) =>
      json(otpRequestResponseSchema, requestCode(deps, readBody(otpRequestBodySchema, body))), false),
    route("POST", "/v1/auth/otp/resend", "auth.resendOtp", ({ body }) =>
      json(otpRequestResponseSchema, resendCode(deps, readBody(otpResendBodySchema, body))), false),
    route("POST", "/v1/auth/otp/verify", "auth.verifyOtp", ({ body, ip }) => {
      const request = readBody(otpVerifyBodySchema, body);
      const { user, isNewUser } = verifyCode(deps, request);
      if (user.twoFactor) return json(otpVerifyResponseSchema, openChallenge(deps, user));
      return json(authResultSchema, signedIn(deps, user, request.device, ip, isNewUser));
    }, false),
    route("POST", "/v1/auth/2fa/verify", "auth.verifyTwoFactor", ({ body, ip }) => {
      const request = readBody(twoFactorVerifyBodySchema, body);
      return json(authResultSchema, signedIn(deps, answerChallenge(deps, request), request.device, ip, false));
    }, false),
    // The token is optional here: a sign-in starts signed out, a link needs the account.
    route("POST", "/v1/auth/oauth/google/start", "auth.googleStart", ({ body, bearer }) => {
      const request = readBody(googleStartBodySchema, body);
      const account = bearer === undefined ? null : authenticate(deps, bearer);
      return json(googleStartResponseSchema, startGoogle(deps, request, account));
    }, false),
    route("POST", "/v1/auth/oauth/google/exchange", "auth.googleExchange", ({ body, ip }) =>
      json(googleExchangeResponseSchema, exchangeGoogle(deps, readBody(googleExchangeBodySchema, body), ip)), false),
    route("POST", "/v1/auth/refresh", "auth.refresh", ({ body }) =>
      json(authTokensSchema, refreshSession(deps, readBody(refreshBodySchema, body).refreshToken)), false),
    route("POST", "/v1/auth/logout", "auth.logout", (context) => {
      endSession(deps, accountOf(context).session);
      return noContent();
    }),
    route("GET", "/v1/auth/sessions", "auth.sessions", (context) => {
      const { user, session } = accountOf(context);
      const sessions = liveSessions(deps, user.id).map((s) => sessionView(s, session.id));
      return json(sessionsResponseSchema, { sessions });
    }),
    route("DELETE", "/v1/auth/sessions/:id", "auth.revokeSession", (context) => {
      endSession(deps, requireOwnSession(deps, accountOf(context), context.params.id!));
      return noContent();
    }),
    route("POST", "/v1/auth/sessions/revoke-others", "auth.revokeOthers", (context) => {
      const { user, session } = accountOf(context);
      for (const other of liveSessions(deps, user.id)) if (other.id !== session.id) endSession(deps, other);
      return noContent();
    }),
  ];
}
