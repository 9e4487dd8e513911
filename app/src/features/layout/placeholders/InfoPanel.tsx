import { X } from "lucide-react";
import { useState } from "react";
import { useDoriSummary } from "@/hooks/data";
import { Button, Dialog, IconButton } from "@/ui";

// Stand-in for the chat information panel until its screen lands: its header with the close
// action, the chat's title and, for a group or channel its user manages, the button that opens
// the chat settings dialog over the panel.

const HEADING = { group: "Группа", channel: "Канал", direct: "Профиль" } as const;

export function InfoPanel({ doriId, onClose }: { doriId: string; onClose: () => void }) {
  const chat = useDoriSummary(doriId);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const manages = chat !== undefined && chat.type !== "direct" && chat.role !== "member";
  const settingsLabel = chat?.type === "channel" ? "Настройки канала" : "Настройки группы";
  return (
    <div className="flex h-full flex-col">
      <header className="flex h-[60px] shrink-0 items-center gap-2 px-4" data-vexo-drag-region="">
        <h2 className="flex-1 font-semibold text-fg">{HEADING[chat?.type ?? "direct"]}</h2>
        <IconButton label="Закрыть" size="sm" onClick={onClose}>
          <X size={18} />
        </IconButton>
      </header>
      <div className="flex flex-col items-center gap-3 p-4">
        <p className="text-lg font-semibold text-fg">{chat?.title}</p>
        {manages ? (
          <Button variant="secondary" size="sm" onClick={() => setSettingsOpen(true)}>
            {settingsLabel}
          </Button>
        ) : null}
      </div>
      <Dialog open={settingsOpen} onOpenChange={setSettingsOpen} title={settingsLabel}>
        <div className="px-6 pb-6 text-sm text-muted">{chat?.title}</div>
      </Dialog>
    </div>
  );
}
