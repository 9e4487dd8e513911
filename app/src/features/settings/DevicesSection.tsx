import type { SessionInfo } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { Globe, Laptop, Smartphone } from "lucide-react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { formatDoriTime } from "@/lib/format";
import { services } from "@/lib/services";
import { Button, cn, Skeleton, toast } from "@/ui";
import { Section } from "./parts";

function DeviceIcon({ os }: { os: string }) {
  const name = os.toLowerCase();
  const Icon = name.includes("android") || name.includes("ios") ? Smartphone : name.includes("web") ? Globe : Laptop;
  return <Icon size={20} aria-hidden="true" className="shrink-0 text-muted" />;
}

/** "vexo chat 0.3.0 · 10.0.0.1 · Москва · активен 12:30", each part only when known. */
export function sessionDetails(session: SessionInfo, now: number = Date.now()): string {
  return [
    session.appVersion ? `vexo chat ${session.appVersion}` : null,
    session.ip,
    session.city,
    `активен ${formatDoriTime(session.lastUsedAt, now)}`,
  ]
    .filter((part): part is string => part !== null && part !== "")
    .join(" · ");
}

export function DevicesSection() {
  const sessions = useQuery({
    queryKey: keys.sessions,
    queryFn: async () => (await services().api.auth.sessions())?.sessions ?? [],
  });
  const list = sessions.data ?? [];

  const revoke = async (id: string) => {
    try {
      await services().api.auth.revokeSession(id);
    } catch (error) {
      toast(humanError(error), "error");
    }
    await sessions.refetch();
  };

  const revokeOthers = async () => {
    try {
      await services().api.auth.revokeOthers();
      await sessions.refetch();
      toast("Другие сеансы завершены", "success");
    } catch (error) {
      toast(humanError(error), "error");
    }
  };

  return (
    <Section title="Устройства" description="Где выполнен вход в ваш аккаунт">
      {sessions.isPending ? <Skeleton className="h-20 w-full rounded-card" /> : null}
      <ul className="flex flex-col gap-2" aria-label="Сеансы">
        {list.map((session) => (
          <li
            key={session.id}
            data-current={session.current || undefined}
            className={cn(
              "flex items-center gap-3 rounded-card border p-4",
              session.current ? "border-accent bg-accent-soft" : "border-line bg-surface/70",
            )}
          >
            <DeviceIcon os={session.os} />
            <div className="flex min-w-0 flex-1 flex-col gap-0.5">
              <span className="truncate text-[15px] font-medium text-fg">
                {session.deviceName || "Устройство"}
                {session.current ? <span className="text-accent"> · это устройство</span> : null}
              </span>
              <span className="truncate text-[13px] text-muted">{sessionDetails(session)}</span>
            </div>
            {session.current ? null : (
              <Button size="sm" variant="danger" onClick={() => void revoke(session.id)}>
                Завершить
              </Button>
            )}
          </li>
        ))}
      </ul>
      {list.length > 1 ? (
        <Button variant="danger" className="self-start" onClick={() => void revokeOthers()}>
          Завершить все другие сеансы
        </Button>
      ) : null}
    </Section>
  );
}
