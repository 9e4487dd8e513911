import type { Message } from "@vexo/shared";
import { Pencil, Reply, X } from "lucide-react";
import { IconButton } from "@/ui/IconButton";

export interface ComposerBannerProps {
  mode: "edit" | "reply";
  target: Message;
  /** The reply target's sender as the title names them. */
  senderName: string;
  onCancel: () => void;
}

/** Above the field while a message is being edited or answered. */
export function ComposerBanner({ mode, target, senderName, onCancel }: ComposerBannerProps) {
  const edit = mode === "edit";
  return (
    <div className="flex items-center gap-3 px-4 pt-3" data-testid="composer-banner">
      <span className="text-accent">{edit ? <Pencil size={18} aria-hidden="true" /> : <Reply size={18} aria-hidden="true" />}</span>
      <div className="min-w-0 flex-1 border-l-2 border-accent pl-3">
        <div className="text-xs font-semibold text-accent">{edit ? "Редактирование" : `Ответ ${senderName}`}</div>
        <div className="truncate text-sm text-muted">{target.body ?? "Вложение"}</div>
      </div>
      <IconButton label="Отменить" size="sm" tooltip={false} onClick={onCancel}>
        <X size={16} aria-hidden="true" />
      </IconButton>
    </div>
  );
}
