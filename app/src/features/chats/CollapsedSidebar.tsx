import * as RadixTooltip from "@radix-ui/react-tooltip";
import { PanelLeftOpen } from "lucide-react";
import { useMemo, useRef } from "react";
import { useChats } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { isMuted } from "@/lib/dori-actions";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { Avatar, CountBadge, IconButton, cn } from "@/ui";
import { DoriContextMenu } from "./DoriContextMenu";
import { isUnread } from "./filter";
import { ListActions } from "./ListActions";
import { useRowFocus, useWindowedRows } from "./windowed-rows";

export const RAIL_WIDTH = 76;
const RAIL_ROW = 60;

/** The list shrunk to avatars: every chat that is not archived, whatever the filter says. */
export function CollapsedSidebar({ className }: { className?: string }) {
  const chats = useChats().data;
  const activeDoriId = useUi((state) => state.activeDoriId);
  const now = useNow();
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const shown = useMemo(() => (chats ?? []).filter((chat) => chat.archivedAt === null), [chats]);
  const { range, reveal } = useWindowedRows(shown.length, RAIL_ROW, scroller, list);
  const onKeyDown = useRowFocus(shown.length, list, reveal);
  const ui = useUi.getState();

  return (
    <section
      aria-label="Чаты"
      data-rail=""
      className={cn("flex h-full shrink-0 flex-col border-r border-line bg-bg", className)}
      style={{ width: RAIL_WIDTH }}
    >
      <header className="flex h-[60px] shrink-0 items-center justify-center" data-vexo-drag-region="">
        <IconButton label="Развернуть панель" size="sm" onClick={() => useSettings.getState().set("sidebarCollapsed", false)}>
          <PanelLeftOpen size={18} />
        </IconButton>
      </header>
      <div ref={scroller} className="scroll-pane min-h-0 flex-1 overflow-y-auto">
        <ul ref={list} aria-label="Список чатов" onKeyDown={onKeyDown} className="relative" style={{ height: shown.length * RAIL_ROW }}>
          {shown.slice(range.start, range.end).map((chat, offset) => {
            const index = range.start + offset;
            const title = chat.title || "Чат";
            const active = chat.id === activeDoriId;
            return (
              <li key={chat.id} className="absolute inset-x-0 flex justify-center" style={{ top: index * RAIL_ROW, height: RAIL_ROW }}>
                <RadixTooltip.Root>
                  <DoriContextMenu chat={chat}>
                    <RadixTooltip.Trigger asChild>
                      <button
                        type="button"
                        aria-label={title}
                        aria-current={active || undefined}
                        data-row={index}
                        data-chat-id={chat.id}
                        onClick={() => ui.openDori(chat.id)}
                        className={cn(
                          "relative flex size-14 items-center justify-center rounded-card outline-none",
                          "focus-visible:ring-2 focus-visible:ring-[var(--ring)]",
                          active ? "bg-accent-gradient" : "hover:bg-surface-2",
                        )}
                      >
                        <Avatar id={chat.peer?.id ?? chat.id} name={title} src={chat.avatarUrl} deleted={chat.peer?.deleted === true} />
                        {isUnread(chat) ? (
                          <CountBadge
                            count={Math.max(chat.unreadCount, 1)}
                            muted={isMuted(chat, now)}
                            className="absolute -top-0.5 -right-0.5 ring-2 ring-bg"
                          />
                        ) : null}
                      </button>
                    </RadixTooltip.Trigger>
                  </DoriContextMenu>
                  <RadixTooltip.Portal>
                    <RadixTooltip.Content
                      side="right"
                      sideOffset={6}
                      className="z-[60] rounded-[10px] bg-fg px-2.5 py-1.5 text-xs font-medium text-bg shadow-soft"
                    >
                      {title}
                    </RadixTooltip.Content>
                  </RadixTooltip.Portal>
                </RadixTooltip.Root>
              </li>
            );
          })}
        </ul>
      </div>
      <footer className="flex shrink-0 flex-col items-center gap-1 py-3">
        <ListActions />
      </footer>
    </section>
  );
}
