import type { OtpChannelsResponse } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { services } from "@/lib/services";

export type DeliveryChoice = "sms" | "telegram";

export const CHANNEL_PREF_KEY = "vexo.otpChannel";

/** The remembered channel: Telegram once chosen, else SMS, which reaches every number. */
export function storedChoice(): DeliveryChoice {
  try {
    return localStorage.getItem(CHANNEL_PREF_KEY) === "telegram" ? "telegram" : "sms";
  } catch {
    return "sms";
  }
}

export function storeChoice(choice: DeliveryChoice): void {
  try {
    localStorage.setItem(CHANNEL_PREF_KEY, choice);
  } catch {
    // The choice holds for this sign-in only.
  }
}

export const OTP_CHANNELS_KEY = ["auth", "otpChannels"] as const;

/** The server's channels; undefined until they are known (both then count as available). */
export function useOtpChannels(): OtpChannelsResponse | undefined {
  const query = useQuery({
    queryKey: OTP_CHANNELS_KEY,
    queryFn: () => services().api.auth.otpChannels(),
    staleTime: 5 * 60_000,
    retry: 1,
  });
  return query.data;
}

export const other = (choice: DeliveryChoice): DeliveryChoice => (choice === "sms" ? "telegram" : "sms");

export function available(channels: OtpChannelsResponse | undefined, choice: DeliveryChoice): boolean {
  return channels === undefined || channels[choice];
}

/** The channel a code actually goes through: the preferred one unless the server cannot use it. */
export function deliveryFor(preferred: DeliveryChoice, channels: OtpChannelsResponse | undefined): DeliveryChoice {
  return available(channels, preferred) ? preferred : other(preferred);
}

export function noChannels(channels: OtpChannelsResponse | undefined): boolean {
  return channels !== undefined && !channels.sms && !channels.telegram;
}

/** The line under the channel switch. */
export function deliveryHint(delivery: DeliveryChoice, channels: OtpChannelsResponse | undefined): string {
  if (noChannels(channels)) return "Сервер пока не может отправлять коды";
  const smsOk = available(channels, "sms");
  const telegramOk = available(channels, "telegram");
  const base =
    delivery === "telegram"
      ? "Код придёт в официальный чат «Verification Codes» в Telegram"
      : !telegramOk
        ? "Код придёт обычным SMS-сообщением"
        : "Код придёт обычным SMS-сообщением на этот номер";
  if (!smsOk && delivery === "telegram") return `${base} · SMS пока недоступны`;
  if (!telegramOk && delivery === "sms") return `${base} · Telegram недоступен`;
  return base;
}
