import { useQuery, useQueryClient } from "@tanstack/react-query";
import { parseRecord, twoFactorBackupCodesSchema } from "@vexo/shared";
import { CircleCheck, KeyRound, RefreshCw } from "lucide-react";
import QRCode from "qrcode";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { Button, Input, Spinner, toast } from "@/ui";
import { BackupCodes } from "./BackupCodes";
import { Card, IconTile, Section } from "./parts";

export const TWO_FACTOR_KEY = ["2fa"] as const;

interface Setup {
  secret: string;
  otpauthUrl: string;
  qr: string;
}

type EnabledMode = "idle" | "disable" | "regenerate";

const groupsOfFour = (secret: string) => secret.match(/.{1,4}/g)?.join(" ") ?? secret;
/** What an authenticator's code field keeps: digits only, at most six, extracted before cutting. */
export const authenticatorDigits = (text: string) => text.replace(/\D/g, "").slice(0, 6);

function CodeForm({
  label,
  value,
  onChange,
  error,
  children,
  onSubmit,
  numeric = false,
  autoFocus = false,
}: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  error: string | null;
  children: React.ReactNode;
  onSubmit: () => void;
  numeric?: boolean;
  autoFocus?: boolean;
}) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="flex flex-col gap-3" onSubmit={submit}>
      <Input
        label={label}
        value={value}
        error={error ?? undefined}
        autoFocus={autoFocus}
        autoComplete={numeric ? "one-time-code" : "off"}
        inputMode={numeric ? "numeric" : "text"}
        onChange={(e) => onChange(e.target.value)}
      />
      <div className="flex gap-2">{children}</div>
    </form>
  );
}

export function SecuritySection() {
  const queryClient = useQueryClient();
  const status = useQuery({ queryKey: TWO_FACTOR_KEY, queryFn: () => services().api.me.twoFactor.status() });
  const [setup, setSetup] = useState<Setup | null>(null);
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [codes, setCodes] = useState<string[] | null>(null);
  const [mode, setMode] = useState<EnabledMode>("idle");
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  // After an action that went through: its outcome is already shown, so a reload that fails
  // says nothing (the status query keeps its own state, the account is read at the next start).
  const refresh = async () => {
    await queryClient.invalidateQueries({ queryKey: TWO_FACTOR_KEY });
    try {
      const me = await services().api.me.get();
      if (me) {
        useSession.getState().setMe(me);
        queryClient.setQueryData(keys.me, me);
      }
    } catch {
      // Quietly: see above.
    }
  };

  /** Every action: busy and no error while it runs; a failure shows its text and keeps the code. */
  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      if (mounted.current) setError(humanError(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const startSetup = () =>
    act(async () => {
      const answer = await services().api.me.twoFactor.setup();
      if (!answer) throw new Error("empty set-up answer");
      const qr = await QRCode.toDataURL(answer.otpauthUrl, { margin: 1, width: 220 });
      setSetup({ secret: answer.secret, otpauthUrl: answer.otpauthUrl, qr });
    });

  const enable = () =>
    act(async () => {
      const { backupCodes } = parseRecord(twoFactorBackupCodesSchema, await services().api.me.twoFactor.enable(code));
      setCodes(backupCodes);
      setSetup(null);
      setCode("");
      await refresh();
    });

  const runEnabledAction = () =>
    act(async () => {
      const typed = code.trim();
      if (mode === "disable") {
        await services().api.me.twoFactor.disable(typed);
        toast("Двухэтапная проверка отключена", "info");
        setCodes(null);
      } else {
        const { backupCodes } = parseRecord(twoFactorBackupCodesSchema, await services().api.me.twoFactor.backupCodes(typed));
        setCodes(backupCodes);
      }
      setCode("");
      setMode("idle");
      await refresh();
    });

  const copySecret = (secret: string) => {
    void navigator.clipboard
      .writeText(secret)
      .then(() => toast("Ключ скопирован", "success"))
      .catch(() => undefined);
  };

  let body: React.ReactNode;
  if (status.isPending) {
    body = (
      <div className="flex justify-center py-6">
        <Spinner size={24} />
      </div>
    );
  } else if (status.data === undefined) {
    // Not knowing the state, the section offers neither turning it on nor off.
    body = (
      <Card className="flex items-start gap-3" data-testid="two-factor-unknown">
        <IconTile>
          <KeyRound size={18} />
        </IconTile>
        <div role="alert" className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="text-[15px] font-medium text-fg">Не удалось узнать, включена ли двухэтапная проверка</span>
          <span className="text-[13px] text-muted">{humanError(status.error)}</span>
        </div>
        <Button size="sm" variant="secondary" icon={<RefreshCw size={16} aria-hidden="true" />} loading={status.isFetching} onClick={() => void status.refetch()}>
          Повторить
        </Button>
      </Card>
    );
  } else if (status.data.enabled) {
    body = (
      <Card className="flex flex-col gap-3" data-testid="two-factor-on">
        <span className="flex items-center gap-2 text-[15px] font-semibold text-success">
          <CircleCheck size={18} aria-hidden="true" />
          Двухэтапная проверка включена
        </span>
        <p className="text-[13px] text-muted">
          Резервных кодов осталось: <span className="font-semibold text-fg tabular-nums">{status.data.backupCodesLeft}</span>. Для входа
          на новом устройстве понадобится код из приложения.
        </p>
        {codes ? <BackupCodes codes={codes} /> : null}
        {mode === "idle" ? (
          <div className="flex gap-2">
            <Button size="sm" variant="secondary" icon={<RefreshCw size={16} aria-hidden="true" />} onClick={() => setMode("regenerate")}>
              Новые резервные коды
            </Button>
            <Button size="sm" variant="danger" onClick={() => setMode("disable")}>
              Отключить
            </Button>
          </div>
        ) : (
          <CodeForm label="Код из приложения или резервный код" value={code} onChange={setCode} error={error} onSubmit={() => void runEnabledAction()} autoFocus>
            <Button type="submit" size="sm" variant={mode === "disable" ? "danger" : "primary"} disabled={code.trim().length < 6} loading={busy}>
              {mode === "disable" ? "Отключить" : "Получить новые коды"}
            </Button>
            <Button
              type="button"
              size="sm"
              variant="ghost"
              onClick={() => {
                setMode("idle");
                setError(null);
              }}
            >
              Отмена
            </Button>
          </CodeForm>
        )}
      </Card>
    );
  } else if (codes) {
    body = (
      <Card className="flex flex-col gap-3">
        <span className="flex items-center gap-2 text-[15px] font-semibold text-success">
          <CircleCheck size={18} aria-hidden="true" />
          Готово, защита включена
        </span>
        <BackupCodes codes={codes} />
      </Card>
    );
  } else if (setup) {
    body = (
      <Card className="flex flex-col gap-4" data-testid="two-factor-setup">
        <ol className="flex list-decimal flex-col gap-1 pl-5 text-sm text-fg">
          <li>Установите Google Authenticator, Яндекс Ключ, 1Password или другое приложение для кодов.</li>
          <li>Отсканируйте QR-код или введите ключ вручную.</li>
          <li>Введите 6 цифр, которые покажет приложение.</li>
        </ol>
        <div className="flex flex-wrap items-center gap-4">
          <img src={setup.qr} alt="QR-код для приложения-аутентификатора" width={180} height={180} className="size-[180px] rounded-[12px] bg-white p-1" />
          <div className="flex min-w-0 flex-col gap-1">
            <span className="text-[13px] text-muted">Ключ для ручного ввода</span>
            <button type="button" onClick={() => copySecret(setup.secret)} className="text-left font-mono text-sm break-all text-fg hover:text-accent" data-selectable="">
              {groupsOfFour(setup.secret)}
            </button>
          </div>
        </div>
        <CodeForm label="Код из приложения" value={code} onChange={(text) => setCode(authenticatorDigits(text))} error={error} onSubmit={() => void enable()} numeric>
          <Button type="submit" size="sm" disabled={code.length !== 6} loading={busy}>
            Включить
          </Button>
        </CodeForm>
      </Card>
    );
  } else {
    body = (
      <Card className="flex items-start gap-3">
        <IconTile>
          <KeyRound size={18} />
        </IconTile>
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <span className="text-[15px] font-medium text-fg">Двухэтапная проверка выключена</span>
          <span className="text-[13px] text-muted">Защитит аккаунт, даже если кто-то перехватит SMS</span>
          {error ? (
            <span role="alert" className="text-[13px] text-danger">
              {error}
            </span>
          ) : null}
        </div>
        <Button size="sm" loading={busy} onClick={() => void startSetup()}>
          Включить
        </Button>
      </Card>
    );
  }

  return (
    <Section title="Безопасность" description="Двухэтапная проверка: кроме кода по SMS или в Telegram нужен код из приложения-аутентификатора">
      {body}
    </Section>
  );
}
