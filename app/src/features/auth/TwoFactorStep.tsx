import { KeyRound } from "lucide-react";
import { useState, type FormEvent } from "react";
import { ApiError, humanError } from "@/lib/api-error";
import { deviceInfo } from "@/lib/device";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { Button, Input } from "@/ui";
import { answered } from "./answered";
import { OtpInput } from "./OtpInput";
import { BackLink, RetryButton, StatusLine, StepTitle } from "./parts";
import { useSignInCheck } from "./sign-in-check";

type Mode = "app" | "backup";

export interface TwoFactorStepProps {
  challengeId: string;
  onBack: () => void;
  onNeedsProfile: () => void;
}

function checkError(error: unknown): string {
  if (error instanceof ApiError && error.code === "rate_limited") return "Слишком много попыток. Войдите заново";
  return humanError(error);
}

export function TwoFactorStep({ challengeId, onBack, onNeedsProfile }: TwoFactorStepProps) {
  const [mode, setMode] = useState<Mode>("app");
  const [code, setCode] = useState("");
  const [backup, setBackup] = useState("");
  const signIn = useSignInCheck({
    onNeedsProfile,
    onFailed: () => {
      setCode("");
      setBackup("");
    },
    errorText: checkError,
  });

  const check = (value: string) =>
    signIn.check(async () =>
      answered(await services().api.auth.verifyTwoFactor({ challengeId, code: value, device: await deviceInfo() }), "two-step check"),
    );

  const switchMode = () => {
    setMode(mode === "app" ? "backup" : "app");
    setCode("");
    setBackup("");
    signIn.clearError();
    signIn.resetLook();
  };

  const back = () => {
    useSession.getState().setTwoFactorChallenge(null);
    onBack();
  };

  const submitBackup = (event: FormEvent) => {
    event.preventDefault();
    if (backup.trim() !== "") void check(backup.trim());
  };

  return (
    <div className="flex flex-col gap-5">
      <BackLink onClick={back}>Назад</BackLink>
      <span className="flex size-12 items-center justify-center rounded-2xl bg-accent-soft text-accent" aria-hidden="true">
        <KeyRound size={22} />
      </span>
      <StepTitle
        title="Двухэтапная проверка"
        line={
          mode === "app"
            ? "Введите 6-значный код из приложения-аутентификатора"
            : "Введите один из резервных кодов, которые вы сохранили при включении защиты"
        }
      />
      {mode === "app" ? (
        <>
          <OtpInput
            key={signIn.instance}
            length={6}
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
        </>
      ) : (
        <form className="flex flex-col gap-3" onSubmit={submitBackup}>
          <Input
            key={signIn.instance}
            label="Резервный код"
            placeholder="XXXX-XXXX"
            autoFocus
            autoCapitalize="characters"
            autoComplete="off"
            spellCheck={false}
            value={backup}
            onChange={(event) => {
              setBackup(event.target.value.toUpperCase());
              signIn.clearError();
            }}
            disabled={signIn.checking}
            error={signIn.error ?? undefined}
          />
          <Button type="submit" block loading={signIn.checking} disabled={backup.trim() === ""}>
            Войти
          </Button>
        </form>
      )}
      {signIn.unfinished ? <RetryButton onClick={signIn.retry} busy={signIn.checking} /> : null}
      <button type="button" onClick={switchMode} className="self-center text-sm font-medium text-accent hover:underline">
        {mode === "app" ? "Использовать резервный код" : "Ввести код из приложения"}
      </button>
    </div>
  );
}
