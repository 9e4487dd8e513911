import type { OtpChannel, OtpChannelsResponse, OtpDeliveryChannel } from "@vexo/shared";
import type { Deps } from "../deps";
import { HttpError } from "../errors";

// This server has no SMS or messenger gateway. It offers the channels its switches name, and
// answers either `console` (the code is in the log) or, when told to act as a server with
// gateways, the channel the code would have gone through.

export function offeredChannels(deps: Deps): OtpChannelsResponse {
  const { sms, telegram } = deps.store.otpDelivery;
  return { sms, telegram };
}

/** The channel a code goes out through, or the refusal for a channel that is not offered. */
export function deliveryChannel(deps: Deps, asked: OtpChannel): OtpDeliveryChannel {
  const { sms, telegram, mode } = deps.store.otpDelivery;
  const usable = asked === "auto" ? (sms ? "sms" : telegram ? "telegram" : null) : deps.store.otpDelivery[asked] ? asked : null;
  if (usable === null) {
    throw new HttpError(503, "otp_delivery_failed", asked === "auto" ? "no delivery channel is offered" : `${asked} is not offered`);
  }
  return mode === "console" ? "console" : usable;
}
