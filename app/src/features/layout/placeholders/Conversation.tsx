import { ArrowLeft, Info } from "lucide-react";
import { useIsCompact, useIsDesktop } from "@/hooks/useMediaQuery";
import { useDoriSummary } from "@/hooks/data";
import { useUi } from "@/stores/ui";
import { Button, IconButton } from "@/ui";

// Stand-ins for the conversation view and the empty main pane until their screen lands: the
// header's back button and information toggle, and the chat's title.

export function Conversation({ doriId }: { doriId: string }) {
  const title = useDoriSummary(doriId)?.title ?? "Диалог";
  const infoOpen = useUi((state) => state.infoOpen);
  const compact = useIsCompact();
  const desktop = useIsDesktop();
  const ui = useUi.getState();
  return (
    <section aria-label={title} className="flex h-full flex-col">
      <header className="flex h-[60px] shrink-0 items-center gap-2 border-b border-line px-3" data-vexo-drag-region="">
        {compact ? (
          <IconButton label="Назад к чатам" size="sm" onClick={() => ui.openDori(null)}>
            <ArrowLeft size={18} />
          </IconButton>
        ) : null}
        <h2 className="min-w-0 flex-1 truncate font-semibold text-fg">{title}</h2>
        <IconButton
          label={infoOpen ? "Скрыть информацию" : "Информация"}
          size="sm"
          active={infoOpen && desktop}
          onClick={() => ui.toggleInfo()}
        >
          <Info size={18} />
        </IconButton>
      </header>
      <div className="min-h-0 flex-1" />
    </section>
  );
}

export function NoDoriSelected() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3">
      <h2 className="text-lg font-semibold text-fg">Выберите чат</h2>
      <Button variant="secondary" size="sm" onClick={() => useUi.getState().openNewDori("direct")}>
        Новый чат
      </Button>
    </div>
  );
}
