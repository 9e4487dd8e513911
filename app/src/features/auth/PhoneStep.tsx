import { Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { ApiError, humanError } from "@/lib/api-error";
import { deviceId } from "@/lib/device";
import { services } from "@/lib/services";
import { Button, Input, Segmented } from "@/ui";
import { answered } from "./answered";
import { available, deliveryFor, deliveryHint, noChannels, storeChoice, storedChoice, useOtpChannels, type DeliveryChoice } from "./channels";
import { CountryPicker } from "./CountryPicker";
import { defaultCountry, findCountry } from "./countries";
import { Flag } from "./Flag";
import { BackLink, StepTitle } from "./parts";
import { entryFor, phoneE164, phonePlaceholder, typePhone, type PhoneEntry } from "./phone-entry";
import type { CodeState } from "./steps";

const RESEND_WAIT_FALLBACK_SEC = 60;

export interface PhoneStepProps {
  codeState: CodeState | null;
  onBack: () => void;
  onSent: (state: CodeState) => void;
}

function requestError(error: unknown): string {
  if (error instanceof ApiError && error.code === "otp_resend_too_early") {
    return `${humanError(error)} (${error.retryAfterSec ?? RESEND_WAIT_FALLBACK_SEC} с)`;
  }
  return humanError(error);
}

export function PhoneStep({ codeState, onBack, onSent }: PhoneStepProps) {
  const [entry, setEntry] = useState<PhoneEntry>(() =>
    codeState ? entryFor(codeState.phone, defaultCountry()) : { country: defaultCountry(), input: "" },
  );
  const [preferred, setPreferred] = useState<DeliveryChoice>(storedChoice);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const [chosenCountries, setChosenCountries] = useState(0);
  const channels = useOtpChannels();

  const country = findCountry(entry.country);
  const delivery = deliveryFor(preferred, channels);
  const e164 = phoneE164(entry.input, entry.country);
  const none = noChannels(channels);

  useEffect(() => {
    if (chosenCountries === 0) return;
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [chosenCountries]);

  const onType = (text: string) => {
    const next = typePhone(text, entry.country);
    setEntry({ country: next.country, input: next.input });
    if (!next.switched) setError(null);
  };

  const choose = (choice: DeliveryChoice) => {
    if (!available(channels, choice)) return;
    setPreferred(choice);
    storeChoice(choice);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    if (!e164) {
      setError("Проверьте номер телефона");
      return;
    }
    setSending(true);
    try {
      const otp = answered(
        await services().api.auth.requestOtp({ phone: e164, deviceId: deviceId(), channel: delivery }),
        "code request",
      );
      onSent({ phone: e164, otp, sentAt: Date.now() });
    } catch (failure) {
      setError(requestError(failure));
    } finally {
      setSending(false);
    }
  };

  return (
    <form className="flex flex-col gap-5" onSubmit={submit} noValidate>
      <BackLink onClick={onBack}>Назад</BackLink>
      <StepTitle title="Ваш номер телефона" line="Создадим аккаунт на этот номер или войдём в существующий" />
      <button
        type="button"
        aria-label={`Страна: ${country.name}`}
        onClick={() => {
          // The dialog gives the focus back to what held it when it opened: the number field.
          field.current?.focus();
          setPickerOpen(true);
        }}
        className="flex h-12 items-center gap-3 rounded-control border border-line-strong bg-surface px-3.5 text-left text-[15px] text-fg transition-colors hover:bg-surface-2"
      >
        <Flag country={country} />
        <span className="min-w-0 flex-1 truncate">{country.name}</span>
        <ChevronDown size={16} aria-hidden="true" className="text-muted" />
      </button>
      <Input
        ref={field}
        label="Номер телефона"
        type="tel"
        inputMode="tel"
        autoComplete="tel-national"
        autoFocus
        value={entry.input}
        onChange={(event) => onType(event.target.value)}
        placeholder={phonePlaceholder(entry.country)}
        leading={<span className="text-[15px] font-medium text-muted tabular-nums">{country.dialCode}</span>}
        trailing={e164 ? <Check size={18} aria-label="Номер верный" className="text-success" /> : null}
        error={error}
      />
      <div className="flex flex-col gap-2">
        <span className="text-[13px] font-medium text-muted">
          Куда прислать код
        </span>
        <Segmented
          label="Куда прислать код"
          value={delivery}
          onChange={choose}
          options={(["sms", "telegram"] as const).map((value) => ({
            value,
            label: value === "sms" ? "SMS" : "Telegram",
            ...(available(channels, value) ? {} : { className: "opacity-45" }),
          }))}
        />
        <p className="text-[13px] text-muted">{deliveryHint(delivery, channels)}</p>
      </div>
      <div className="flex flex-col gap-3">
        <Button type="submit" size="lg" block loading={sending} disabled={!e164 || none}>
          Получить код
        </Button>
        <p className="text-center text-xs text-subtle">
          Продолжая, вы соглашаетесь с условиями использования и политикой конфиденциальности
        </p>
      </div>
      <CountryPicker
        open={pickerOpen}
        onOpenChange={setPickerOpen}
        value={entry.country}
        onSelect={(code) => {
          setEntry({ country: code, input: "" });
          setChosenCountries((count) => count + 1);
        }}
      />
    </form>
  );
}
