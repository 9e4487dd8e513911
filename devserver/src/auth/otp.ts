import { randomInt, timingSafeEqual } from "node:crypto";
import {
  OTP_CODE_LENGTH,
  OTP_MAX_ATTEMPTS,
  OTP_RESEND_INTERVAL_SEC,
  OTP_TTL_SEC,
  type OtpRequestBody,
  type OtpRequestResponse,
  type OtpResendBody,
  type OtpVerifyBody,
  type OtpDeliveryChannel,
} from "@vexo/shared";
import type { Deps } from "../deps";
import { HttpError, validationFailed } from "../errors";
import type { OtpRecord, UserRecord } from "../store";
import { createUser } from "../users";
import { deliveryChannel } from "./delivery";

// One-time sign-in codes. This server has no SMS or messenger gateway: every code goes to its
// own log, or is the fixed test code.

function newCode(deps: Deps): string {
  return deps.options.otpCode ?? String(randomInt(0, 10 ** OTP_CODE_LENGTH)).padStart(OTP_CODE_LENGTH, "0");
}

function deliver(deps: Deps, record: OtpRecord, channel: OtpDeliveryChannel): OtpRequestResponse {
  deps.options.log(`[sign-in] code for ${record.phone}: ${record.code}`);
  return {
    requestId: record.requestId,
    channel,
    codeLength: OTP_CODE_LENGTH,
    expiresInSec: OTP_TTL_SEC,
    resendAfterSec: OTP_RESEND_INTERVAL_SEC,
  };
}

function resendWait(deps: Deps, record: OtpRecord): number {
  return Math.ceil((record.sentAt + OTP_RESEND_INTERVAL_SEC * 1000 - deps.clock.now()) / 1000);
}

function tooEarly(wait: number): HttpError {
  return new HttpError(429, "otp_resend_too_early", "a code was sent a moment ago", undefined, wait);
}

function refuseClosedRegistration(deps: Deps, phone: string): void {
  if (!deps.store.appConfig.registrationOpen && !deps.store.userIdByPhone.has(phone)) {
    throw new HttpError(403, "registration_closed", "new accounts cannot be created now");
  }
}

export function requestCode(deps: Deps, body: OtpRequestBody): OtpRequestResponse {
  refuseClosedRegistration(deps, body.phone);
  const channel = deliveryChannel(deps, body.channel);
  for (const record of deps.store.otp.values()) {
    if (record.phone !== body.phone) continue;
    const wait = resendWait(deps, record);
    if (wait > 0) throw tooEarly(wait);
    deps.store.otp.delete(record.requestId);
  }
  const now = deps.clock.now();
  const record: OtpRecord = {
    requestId: deps.ids.next(),
    phone: body.phone,
    deviceId: body.deviceId,
    code: newCode(deps),
    sentAt: now,
    expiresAt: now + OTP_TTL_SEC * 1000,
    attemptsLeft: OTP_MAX_ATTEMPTS,
  };
  deps.store.otp.set(record.requestId, record);
  return deliver(deps, record, channel);
}

function requireRequest(deps: Deps, requestId: string, phone: string): OtpRecord {
  const record = deps.store.otp.get(requestId);
  // A request that is gone was used or replaced: the user needs a new code either way.
  if (!record) throw new HttpError(400, "otp_expired", "no such code request; ask for a new code");
  if (record.phone !== phone) throw validationFailed("the phone does not match the code request");
  return record;
}

export function resendCode(deps: Deps, body: OtpResendBody): OtpRequestResponse {
  const record = requireRequest(deps, body.requestId, body.phone);
  const wait = resendWait(deps, record);
  if (wait > 0) throw tooEarly(wait);
  const channel = deliveryChannel(deps, body.channel);
  const now = deps.clock.now();
  record.code = newCode(deps);
  record.sentAt = now;
  record.expiresAt = now + OTP_TTL_SEC * 1000;
  record.attemptsLeft = OTP_MAX_ATTEMPTS;
  return deliver(deps, record, channel);
}

function sameCode(a: string, b: string): boolean {
  const left = Buffer.from(a);
  const right = Buffer.from(b);
  return left.length === right.length && timingSafeEqual(left, right);
}

/** Checks the code and answers the account it signs in, created on first sign-in. */
export function verifyCode(deps: Deps, body: OtpVerifyBody): { user: UserRecord; isNewUser: boolean } {
  const record = requireRequest(deps, body.requestId, body.phone);
  // An expired code stays on record, so the same request can be sent again.
  if (deps.clock.now() >= record.expiresAt) throw new HttpError(400, "otp_expired", "the code expired; ask for a new one");
  if (record.attemptsLeft <= 0) {
    throw new HttpError(429, "otp_attempts_exceeded", "no attempts left for this code");
  }
  if (!sameCode(record.code, body.code)) {
    record.attemptsLeft -= 1;
    throw new HttpError(400, "otp_invalid", "wrong code", { remainingAttempts: record.attemptsLeft });
  }
  refuseClosedRegistration(deps, body.phone);
  deps.store.otp.delete(record.requestId);
  const existing = deps.store.userIdByPhone.get(body.phone);
  const user = existing === undefined ? undefined : deps.store.users.get(existing);
  if (user && !user.deleted) return { user, isNewUser: false };
  return { user: createUser(deps, { phone: body.phone }), isNewUser: true };
}
