import type { Announcement } from "@vexo/shared";
import { AnimatePresence, motion } from "framer-motion";
import { CircleArrowUp, CircleCheck, Info, TriangleAlert, X, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { APP_VERSION } from "@/lib/config";
import { checkForUpdates, installUpdate, updateRequired } from "@/lib/updates";
import { platform } from "@/platform";
import { useApp, type UpdateState } from "@/stores/app";
import { Button, LogoMark, Spinner, cn } from "@/ui";

// The strips at the top of the application frame (the server's announcement, an update on
// offer) and the overlay that blocks the page while this build is below the server's minimum.

/** How an announcement of each level looks. */
export const LEVEL: Record<Announcement["level"], { icon: LucideIcon; className: string }> = {
  info: { icon: Info, className: "bg-accent-soft text-accent" },
  warning: { icon: TriangleAlert, className: "bg-amber-400/15 text-amber-700 dark:text-amber-300" },
  success: { icon: CircleCheck, className: "bg-success/12 text-success" },
};

const UPDATE_BUTTON = { install: "Обновить", download: "Скачать", reload: "Обновить страницу" } as const;

const percent = (progress: number) => `${Math.round(progress * 100)}%`;

/** Opens and closes by its height; nothing moves at the frame's first render. */
function Strip({ shown, children }: { shown: boolean; children: ReactNode }) {
  return (
    <AnimatePresence initial={false}>
      {shown && (
        <motion.div
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: "auto", opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          transition={{ duration: 0.2 }}
          className="overflow-hidden"
        >
          {children}
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function AnnouncementStrip({ announcement }: { announcement: Announcement }) {
  const dismiss = useApp((state) => state.dismissAnnouncement);
  const { icon: Icon, className } = LEVEL[announcement.level];
  return (
    <div role="status" className={cn("flex items-center gap-2.5 px-4 py-2 text-sm", className)}>
      <Icon size={16} aria-hidden="true" className="shrink-0" />
      <span className="min-w-0" data-selectable>
        {announcement.text}
      </span>
      {announcement.link && (
        <button
          type="button"
          className="shrink-0 font-semibold underline underline-offset-2"
          onClick={() => void platform().openUrl(announcement.link as string).catch(() => {})}
        >
          Подробнее
        </button>
      )}
      <button
        type="button"
        aria-label="Скрыть объявление"
        className="ml-auto grid size-6 shrink-0 place-items-center rounded-full hover:bg-black/10"
        onClick={() => dismiss(announcement.id)}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

function updateLine(update: UpdateState): string | null {
  switch (update.status) {
    case "available":
      return `Доступна версия ${update.version}`;
    case "downloading":
      return `Загружаем ${update.version}${update.progress === null ? "…" : ` · ${percent(update.progress)}`}`;
    case "ready":
      return `Версия ${update.version} установлена, перезапускаем…`;
    default:
      return null;
  }
}

function UpdateStrip({ update }: { update: UpdateState }) {
  return (
    <div className="bg-accent-gradient flex items-center gap-2.5 px-4 py-2 text-sm text-white">
      <CircleArrowUp size={16} aria-hidden="true" className="shrink-0" />
      <span className="min-w-0 truncate">{updateLine(update)}</span>
      {update.status === "available" && (
        <button
          type="button"
          className="ml-auto shrink-0 rounded-full bg-white/20 px-3 py-1 font-semibold hover:bg-white/30"
          onClick={() => void installUpdate()}
        >
          {UPDATE_BUTTON[update.action]}
        </button>
      )}
      {update.status === "downloading" && <Spinner size={16} className="ml-auto" />}
    </div>
  );
}

export function AppBanners() {
  const announcement = useApp((state) => state.config?.announcement ?? null);
  const dismissed = useApp((state) => state.dismissedAnnouncement);
  const update = useApp((state) => state.update);
  const shownAnnouncement = announcement && announcement.id !== dismissed ? announcement : null;
  const updateShown = update.status === "available" || update.status === "downloading" || update.status === "ready";
  return (
    <div className="shrink-0">
      <Strip shown={shownAnnouncement !== null}>
        {shownAnnouncement && <AnnouncementStrip announcement={shownAnnouncement} />}
      </Strip>
      <Strip shown={updateShown}>
        <UpdateStrip update={update} />
      </Strip>
    </div>
  );
}

function forcedButtonLabel(update: UpdateState): string {
  if (update.status === "downloading") return update.progress === null ? "Загрузка…" : `Загрузка ${percent(update.progress)}`;
  // Nothing to install was found: the button asks again rather than doing nothing.
  if (update.status === "none" || update.status === "error") return "Проверить снова";
  return "Обновить";
}

export function ForcedUpdate() {
  const config = useApp((state) => state.config);
  const update = useApp((state) => state.update);
  if (!updateRequired(config)) return null;
  const stuck = update.status === "none" || update.status === "error";
  return (
    <div
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="forced-update-title"
      data-update={update.status}
      className="aurora fixed inset-0 z-[70] grid place-items-center overflow-y-auto p-6"
    >
      <div className="glass-strong shadow-lift flex w-full max-w-[400px] flex-col items-center gap-4 rounded-card p-8 text-center">
        <LogoMark size={64} />
        <h1 id="forced-update-title" className="text-xl font-bold">
          Нужно обновить приложение
        </h1>
        <p className="text-muted">
          Версия {APP_VERSION} больше не поддерживается. Установите {config?.latestVersion ?? "новую версию"}, чтобы продолжить.
        </p>
        {config?.releaseNotes && (
          <div className="w-full whitespace-pre-line rounded-control bg-surface-2 p-3 text-left text-sm" data-selectable>
            {config.releaseNotes}
          </div>
        )}
        <Button
          size="lg"
          block
          loading={update.status === "downloading" || update.status === "ready"}
          onClick={() => void (stuck ? checkForUpdates() : installUpdate())}
        >
          {forcedButtonLabel(update)}
        </Button>
        {update.status === "error" && <p className="text-sm text-danger">{update.message}</p>}
        {update.status === "none" && <p className="text-sm text-muted">Обновление для этой системы пока не найдено.</p>}
        {stuck && <p className="text-sm text-muted">Проверьте ещё раз позже или установите новую версию вручную.</p>}
      </div>
    </div>
  );
}
