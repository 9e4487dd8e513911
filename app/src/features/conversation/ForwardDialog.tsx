import type { Message } from "@vexo/shared";
import { Check } from "lucide-react";
import { useMemo, useState } from "react";
import { useChats } from "@/hooks/data";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Avatar } from "@/ui/Avatar";
import { Button } from "@/ui/Button";
import { cn } from "@/ui/cn";
import { Dialog } from "@/ui/Dialog";
import { toast } from "@/ui/toast";
import { forwardLabel } from "./forward-label";

export interface ForwardDialogProps {
  /** Open while a message is given. */
  message: Message | null;
  onClose(): void;
}

/**
 * Sends one message on to chosen chats. The choice outlives closing the dialog, so it is kept for
 * the next message forwarded from the same conversation; a forward that went out clears it.
 */
export function ForwardDialog({ message, onClose }: ForwardDialogProps) {
  const chats = useChats();
  const openDori = useUi((s) => s.openDori);
  const [chosen, setChosen] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  // Copies cannot go into an end-to-end encrypted chat: the server would have to read them.
  const targets = useMemo(() => (chats.data ?? []).filter((chat) => !chat.isE2ee), [chats.data]);

  const toggle = (id: string) =>
    setChosen((list) => (list.includes(id) ? list.filter((each) => each !== id) : [...list, id]));

  const send = async () => {
    if (message === null || chosen.length === 0) return;
    setSending(true);
    try {
      await services().api.messages.forward([message.id], chosen);
      toast("Сообщение переслано", "success");
      if (chosen.length === 1) openDori(chosen[0]!);
      setChosen([]);
      onClose();
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog open={message !== null} onOpenChange={(open) => !open && onClose()} title="Переслать" description="Выберите чаты">
      <ul className="flex max-h-[50vh] flex-col gap-0.5 overflow-y-auto px-3 pb-2">
        {targets.map((chat) => {
          const on = chosen.includes(chat.id);
          return (
            <li key={chat.id}>
              <button
                type="button"
                aria-pressed={on}
                onClick={() => toggle(chat.id)}
                className="flex w-full items-center gap-3 rounded-control px-3 py-2 text-left hover:bg-surface-2"
              >
                <Avatar id={chat.peer?.id ?? chat.id} name={chat.title} src={chat.avatarUrl ?? chat.peer?.avatarUrl ?? null} size="sm" />
                <span className="min-w-0 flex-1 truncate font-medium text-fg">{chat.title}</span>
                <span
                  aria-hidden="true"
                  className={cn(
                    "flex size-6 items-center justify-center rounded-full border-2 transition-colors",
                    on ? "border-transparent bg-accent-gradient text-white" : "border-line-strong",
                  )}
                >
                  {on ? <Check size={14} strokeWidth={3} /> : null}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div className="flex justify-end border-t border-line px-6 py-4">
        <Button disabled={chosen.length === 0} loading={sending} onClick={() => void send()}>
          {forwardLabel(chosen.length)}
        </Button>
      </div>
    </Dialog>
  );
}
