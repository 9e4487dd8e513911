import { useEffect, useState } from "react";
import { API_URL } from "@/lib/config";
import { services } from "@/lib/services";
import type { DnsMode, DnsResolution, DnsSource } from "@/platform";
import { useSettings } from "@/stores/settings";
import { Button, cn, Input, toast } from "@/ui";
import { ServerButton } from "@/ui/ServerDialog";
import { Card, Section } from "./parts";

export const GOOGLE_DNS_HOST = "dns.google";
/** A public DNS-over-HTTPS JSON endpoint other than Google's, offered for the custom mode. */
export const DEFAULT_CUSTOM_DOH = "https://cloudflare-dns.com/dns-query";

export const SOURCE_LABELS: Record<DnsSource, string> = {
  doh: "DoH",
  cache: "кэш DoH",
  system: "системный",
  systemFallback: "системный (DoH недоступен)",
  literal: "IP-адрес",
};

const MODE_TITLES: Record<DnsMode["mode"], string> = {
  google: "Google Public DNS",
  system: "Системный",
  custom: "Свой DoH-сервер",
};

const sameMode = (a: DnsMode, b: DnsMode) => a.mode === b.mode && (a.mode !== "custom" || (b.mode === "custom" && a.url === b.url));

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** The host name "Проверить" resolves: the server's, brackets of an IPv6 literal kept. */
export const serverHost = (apiUrl: string) => new URL(apiUrl).hostname;

export function resolutionLine(resolution: DnsResolution): string {
  return `${resolution.addresses.join(", ")} · ${SOURCE_LABELS[resolution.source]}`;
}

/**
 * The marked option is the stored choice; the one the native resolver runs is shown apart from it,
 * since a custom endpoint chosen but not applied yet, or one refused at start-up, leaves the
 * resolver in its previous mode.
 */
export function NetworkSection({ apiUrl = API_URL }: { apiUrl?: string }) {
  const { dns } = services().platform;
  const stored = useSettings((state) => state.dns);
  const [endpoint, setEndpoint] = useState(stored.mode === "custom" ? stored.url : DEFAULT_CUSTOM_DOH);
  const [inForce, setInForce] = useState<DnsMode | null>(null);
  const [result, setResult] = useState<DnsResolution | null>(null);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    if (!dns.supported || !dns.status) return;
    let live = true;
    dns.status().then(
      (status) => live && setInForce(status.mode),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [dns]);

  const apply = async (mode: DnsMode) => {
    try {
      await dns.setMode(mode);
    } catch (failure) {
      toast(messageOf(failure), "error");
      return;
    }
    useSettings.getState().setDns(mode);
    setInForce(mode);
    setResult(null);
    toast("Настройки DNS применены", "success");
  };

  const choose = (mode: DnsMode["mode"]) => {
    if (mode === "custom") useSettings.getState().setDns({ mode: "custom", url: endpoint });
    else void apply({ mode });
  };

  const check = async () => {
    setChecking(true);
    try {
      setResult(await dns.resolve(serverHost(apiUrl)));
    } catch (failure) {
      toast(messageOf(failure), "error");
    } finally {
      setChecking(false);
    }
  };

  const options: { mode: DnsMode["mode"]; text: React.ReactNode; badge?: string }[] = [
    {
      mode: "google",
      badge: "по умолчанию",
      text: `DNS-over-HTTPS через ${GOOGLE_DNS_HOST}. Провайдер связи не видит, к каким серверам подключается приложение`,
    },
    { mode: "system", text: "Резолвер операционной системы или роутера" },
    { mode: "custom", text: "Любой сервер с JSON API (application/dns-json)" },
  ];
  const pending = dns.supported && inForce !== null && !sameMode(inForce, stored);

  return (
    <Section title="Сеть и DNS" description="Через какой DNS приложение ищет адреса серверов vexo chat">
      {!dns.supported ? (
        <Card className="text-[13px] text-muted">
          Управление DNS доступно в приложении для macOS, Windows и Android. Браузер использует системный резолвер.
        </Card>
      ) : null}
      <div role="radiogroup" aria-label="DNS-провайдер" className={cn("flex flex-col gap-2", !dns.supported && "opacity-50")}>
        {options.map(({ mode, text, badge }) => {
          const chosen = stored.mode === mode;
          const running = inForce?.mode === mode;
          return (
            <button
              key={mode}
              type="button"
              role="radio"
              aria-checked={chosen}
              disabled={!dns.supported}
              onClick={() => choose(mode)}
              data-in-force={running || undefined}
              className={cn(
                "flex items-start gap-3 rounded-card border p-4 text-left transition-colors disabled:cursor-not-allowed",
                chosen ? "border-accent bg-accent-soft" : "border-line bg-surface/70 enabled:hover:border-line-strong",
              )}
            >
              <span
                aria-hidden="true"
                className={cn(
                  "mt-0.5 flex size-5 shrink-0 items-center justify-center rounded-full border-2",
                  chosen ? "border-accent" : "border-line-strong",
                )}
              >
                {chosen ? <span className="size-2.5 rounded-full bg-accent" /> : null}
              </span>
              <span className="flex min-w-0 flex-col gap-0.5">
                <span className="flex flex-wrap items-center gap-2 text-[15px] font-medium text-fg">
                  {MODE_TITLES[mode]}
                  {badge ? <span className="rounded-full bg-surface-2 px-2 py-0.5 text-[11px] font-semibold text-muted">{badge}</span> : null}
                  {pending && running ? (
                    <span className="rounded-full bg-accent-soft px-2 py-0.5 text-[11px] font-semibold text-accent">действует сейчас</span>
                  ) : null}
                </span>
                <span className="text-[13px] text-muted">{text}</span>
              </span>
            </button>
          );
        })}
      </div>
      {pending && inForce ? (
        <p className="px-1 text-[13px] text-muted" role="status" data-testid="dns-in-force">
          {`Сейчас действует: ${MODE_TITLES[inForce.mode]}${inForce.mode === "custom" ? ` (${inForce.url})` : ""}. Выбранный режим ещё не применён.`}
        </p>
      ) : null}
      {dns.supported && stored.mode === "custom" ? (
        <Card className="flex flex-col gap-3">
          <Input label="Адрес DoH JSON API" value={endpoint} spellCheck={false} autoCapitalize="none" onChange={(e) => setEndpoint(e.target.value)} />
          <Button size="sm" className="self-start" onClick={() => void apply({ mode: "custom", url: endpoint })}>
            Применить
          </Button>
        </Card>
      ) : null}
      {dns.supported ? (
        <Card className="flex flex-col gap-2">
          <div className="flex items-center gap-3">
            <div className="flex min-w-0 flex-1 flex-col gap-0.5">
              <span className="text-[15px] font-medium text-fg">Проверка</span>
              <span className="text-[13px] text-muted">Разрешить адрес {serverHost(apiUrl)}</span>
            </div>
            <Button size="sm" variant="secondary" loading={checking} onClick={() => void check()}>
              Проверить
            </Button>
          </div>
          {result ? (
            <p className="font-mono text-[13px] text-fg" data-testid="dns-result" data-selectable="">
              {resolutionLine(result)}
            </p>
          ) : null}
        </Card>
      ) : null}
      <Card className="flex flex-col gap-1.5">
        <span className="text-[15px] font-medium text-fg">Сервер</span>
        <span className="text-[13px] break-all text-muted" data-selectable="">
          {apiUrl}
        </span>
        <ServerButton className="self-start text-sm font-semibold text-accent hover:underline" />
      </Card>
      <p className="px-1 text-[12px] text-subtle">
        {`При выборе Google запросы имён уходят в Google по HTTPS: Google видит, какие домены резолвит приложение, а провайдер связи — нет. Если ${GOOGLE_DNS_HOST} недоступен, приложение автоматически использует системный резолвер.`}
      </p>
    </Section>
  );
}
