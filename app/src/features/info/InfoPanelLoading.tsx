import type { DoriType } from "@vexo/shared";
import { X } from "lucide-react";
import { useDoriSummary } from "@/hooks/data";
import { IconButton, Skeleton } from "@/ui";

// The panel's frame and its loading skeleton: shown while the chat's details load, and while
// the panel's own chunk loads on its first opening.

const HEADING = { group: "Группа", channel: "Канал", direct: "Профиль" } as const;

export function InfoPanelHeader({ type, onClose }: { type: DoriType | undefined; onClose: () => void }) {
  return (
    <header className="flex h-[60px] shrink-0 items-center gap-2 px-4" data-vexo-drag-region="">
      <h2 className="flex-1 font-semibold text-fg">{HEADING[type ?? "direct"]}</h2>
      <IconButton label="Закрыть" size="sm" onClick={onClose}>
        <X size={18} />
      </IconButton>
    </header>
  );
}

export function InfoSkeleton() {
  return (
    <div className="flex flex-col items-center gap-3 p-6" aria-busy="true">
      <Skeleton className="size-24 rounded-full" />
      <Skeleton className="h-5 w-40" />
      <Skeleton className="h-4 w-28" />
    </div>
  );
}

/** The panel as it first shows, before anything of the chat has loaded. */
export function InfoPanelLoading({ doriId, onClose }: { doriId: string; onClose: () => void }) {
  const summary = useDoriSummary(doriId);
  return (
    <div className="flex h-full flex-col">
      <InfoPanelHeader type={summary?.type} onClose={onClose} />
      <InfoSkeleton />
    </div>
  );
}
