import { RefreshCw } from "lucide-react";
import { APP_VERSION } from "@/lib/config";
import { services } from "@/lib/services";
import { checkForUpdates, installUpdate } from "@/lib/updates";
import type { OsName } from "@/platform";
import { useApp, type UpdateAction, type UpdateState } from "@/stores/app";
import { useSettings } from "@/stores/settings";
import { Button } from "@/ui";
import { Card, Section, ToggleCard } from "./parts";

/** The product's public site, where builds outside the desktop host are downloaded. */
export const PUBLIC_SITE_HOST = "vexo.app";

const ACTION_LABELS: Record<UpdateAction, string> = { install: "Установить", download: "Скачать", reload: "Обновить" };

export function updateHeading(update: UpdateState): string {
  switch (update.status) {
    case "checking":
      return "Проверяем…";
    case "none":
      return "У вас последняя версия";
    case "idle":
      return "Проверка обновлений";
    case "available":
      return `Доступна версия ${update.version}`;
    case "downloading":
      return `Загрузка ${update.version} · ${update.progress === null ? "…" : `${Math.round(update.progress * 100)}%`}`;
    case "ready":
      return "Обновление установлено, перезапуск…";
    case "error":
      return "Не удалось проверить обновления";
  }
}

export function deliveryText(kind: "native" | "web", os: OsName): string {
  if (kind === "web") return "Веб-версия обновляется перезагрузкой страницы";
  if (os === "macos" || os === "windows" || os === "linux") return "Обновление скачивается и устанавливается прямо в приложении";
  return `Новая версия скачивается с сайта ${PUBLIC_SITE_HOST}`;
}

export function UpdatesSection() {
  const update = useApp((state) => state.update);
  const releaseNotes = useApp((state) => state.config?.releaseNotes ?? null);
  const autoUpdate = useSettings((state) => state.autoUpdate);
  const { platform } = services();
  const notes = update.status === "available" ? update.notes : releaseNotes;
  const busy = update.status === "checking" || update.status === "downloading";

  return (
    <Section title="Обновления" description={`vexo chat ${APP_VERSION}`}>
      <Card className="flex flex-col gap-3">
        <div className="flex items-center gap-3">
          <div className="flex min-w-0 flex-1 flex-col gap-0.5">
            <span className="text-[15px] font-semibold text-fg" data-testid="update-heading">
              {updateHeading(update)}
            </span>
            {update.status === "error" ? <span className="text-[13px] text-danger">{update.message}</span> : null}
            <span className="text-[13px] text-muted">{deliveryText(platform.kind, platform.os)}</span>
          </div>
          {update.status === "available" ? (
            <Button size="sm" onClick={() => void installUpdate()}>
              {ACTION_LABELS[update.action]}
            </Button>
          ) : (
            <Button size="sm" variant="secondary" loading={busy} icon={<RefreshCw size={16} aria-hidden="true" />} onClick={() => void checkForUpdates()}>
              Проверить
            </Button>
          )}
        </div>
        {notes ? <div className="rounded-[14px] bg-surface-2 p-3 text-[13px] whitespace-pre-line text-fg">{notes}</div> : null}
      </Card>
      <ToggleCard
        title="Проверять автоматически"
        text="При запуске и каждые 6 часов"
        checked={autoUpdate}
        onChange={(on) => useSettings.getState().set("autoUpdate", on)}
      />
    </Section>
  );
}
