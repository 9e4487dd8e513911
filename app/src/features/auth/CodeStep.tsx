import { OTP_CODE_LENGTH } from "@vexo/shared";
import { MessageSquare, Send, Terminal } from "lucide-react";
import { useState } from "react";
import { humanError } from "@/lib/api-error";
import { deviceId, deviceInfo } from "@/lib/device";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { Button } from "@/ui";
import { answered } from "./answered";
import { other, useOtpChannels } from "./channels";
import { formatCountdown, useCountdown } from "./countdown";
import { OtpInput, otpDigits } from "./OtpInput";
import { BackLink, RetryButton, StatusLine, StepTitle } from "./parts";
import { internationalForm } from "./phone-entry";
import { useSignInCheck } from "./sign-in-check";
import type { CodeState } from "./steps";

const SENT_TO = {
  telegram: { icon: <Send size={16} />, text: "Мы отправили код в Telegram" },
  sms: { icon: <MessageSquare size={16} />, text: "Мы отправили код по SMS" },
  console: { icon: <Terminal size={16} />, text: "Код выведен в лог сервера (режим разработки)" },
} as const;

export interface CodeStepProps {
  codeState: CodeState;
  onChangeNumber: () => void;
  onResent: (state: CodeState) => void;
  onNeedsProfile: () => void;
}

export function CodeStep({ codeState, onChangeNumber, onResent, onNeedsProfile }: CodeStepProps) {
  const { phone, otp, sentAt } = codeState;
  const [code, setCode] = useState("");
  const [resending, setResending] = useState<"same" | "other" | null>(null);
  const channels = useOtpChannels();
  const left = useCountdown(sentAt, otp.resendAfterSec);
  const signIn = useSignInCheck({ onNeedsProfile, onFailed: () => setCode("") });

  const check = (digits: string) =>
    signIn.check(async () => {
      const answer = answered(
        await services().api.auth.verifyOtp({ requestId: otp.requestId, phone, code: digits, device: await deviceInfo() }),
        "code check",
      );
      if (!("twoFactorRequired" in answer)) return answer;
      useSession.getState().setTwoFactorChallenge(answer.challengeId);
      return null;
    });

  const paste = async () => {
    let text: string;
    try {
      text = await navigator.clipboard.readText();
    } catch {
      signIn.setError("Не удалось прочитать буфер обмена");
      return;
    }
    const digits = otpDigits(text, OTP_CODE_LENGTH);
    setCode(digits);
    if (digits.length === OTP_CODE_LENGTH) void check(digits);
  };

  const resend = async (which: "same" | "other") => {
    if (resending) return;
    const channel = which === "other" && otp.channel !== "console" ? other(otp.channel) : otp.channel === "console" ? "auto" : otp.channel;
    setResending(which);
    signIn.clearError();
    try {
      const answer = answered(
        await services().api.auth.resendOtp({ requestId: otp.requestId, phone, deviceId: deviceId(), channel }),
        "resend",
      );
      onResent({ phone, otp: answer, sentAt: Date.now() });
      setCode("");
      signIn.renew();
    } catch (failure) {
      signIn.setError(humanError(failure));
    } finally {
      setResending(null);
    }
  };

  const sentTo = SENT_TO[otp.channel];
  const otherChannel = otp.channel === "console" ? null : other(otp.channel);
  const offerOther = otherChannel !== null && channels !== undefined && channels[otherChannel];

  return (
    <div className="flex flex-col gap-5">
      <BackLink onClick={onChangeNumber}>Изменить номер</BackLink>
      <StepTitle
        title="Введите код"
        line={
          <span className="flex flex-col gap-1">
            <span className="inline-flex items-center gap-2">
              <span aria-hidden="true" className="text-accent">
                {sentTo.icon}
              </span>
              {sentTo.text}
            </span>
            <span className="font-medium text-fg tabular-nums">{internationalForm(phone)}</span>
          </span>
        }
      />
      <OtpInput
        key={signIn.instance}
        length={otp.codeLength}
        value={code}
        onChange={(digits) => {
          setCode(digits);
          signIn.clearError();
        }}
        onComplete={(digits) => void check(digits)}
        disabled={signIn.checking}
        error={signIn.errorLook}
      />
      <StatusLine checking={signIn.checking} error={signIn.error} />
      {signIn.unfinished ? <RetryButton onClick={signIn.retry} busy={signIn.checking} /> : null}
      <div className="flex flex-col items-center gap-2">
        <Button variant="ghost" size="sm" onClick={() => void paste()}>
          Вставить из буфера
        </Button>
        {left > 0 ? (
          <p className="text-sm text-muted tabular-nums">Отправить повторно через {formatCountdown(left)}</p>
        ) : (
          <div className="flex flex-wrap justify-center gap-2">
            <Button variant="secondary" size="sm" loading={resending === "same"} disabled={resending !== null} onClick={() => void resend("same")}>
              Отправить код ещё раз
            </Button>
            {offerOther ? (
              <Button variant="outline" size="sm" disabled={resending !== null} onClick={() => void resend("other")}>
                {otherChannel === "sms" ? "Получить код по SMS" : "Получить код в Telegram"}
              </Button>
            ) : null}
          </div>
        )}
      </div>
    </div>
  );
}
