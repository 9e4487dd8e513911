import { PanelLeftClose, PanelLeftOpen, Settings, SquarePen } from "lucide-react";
import { useChats } from "@/hooks/data";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { CountBadge, IconButton, cn } from "@/ui";

// Stand-in for the chat list until its screen lands: the chats that are not archived, each a
// button that opens it, the new-chat and settings buttons, and the rail when collapsed.

export interface SidebarProps {
  className?: string;
  /** Only the three-pane layouts let the list shrink to a rail. */
  collapsible?: boolean;
}

export function Sidebar({ className, collapsible = false }: SidebarProps) {
  const chats = useChats().data ?? [];
  const activeDoriId = useUi((state) => state.activeDoriId);
  const rail = useSettings((state) => state.sidebarCollapsed) && collapsible;
  const setSetting = useSettings((state) => state.set);
  const ui = useUi.getState();

  return (
    <section aria-label="Чаты" className={cn("flex flex-col bg-bg", collapsible && "border-r border-line", rail ? "w-[76px]" : "w-full", className)}>
      <header className="flex h-[60px] shrink-0 items-center gap-1 px-3" data-vexo-drag-region="">
        {rail ? null : <h2 className="flex-1 px-1 text-lg font-semibold text-fg">Чаты</h2>}
        {rail ? null : (
          <>
            <IconButton label="Новый чат" size="sm" onClick={() => ui.openNewDori("direct")}>
              <SquarePen size={18} />
            </IconButton>
            <IconButton label="Настройки" size="sm" onClick={() => ui.openSettings()}>
              <Settings size={18} />
            </IconButton>
          </>
        )}
        {collapsible ? (
          <IconButton
            label={rail ? "Развернуть панель" : "Свернуть панель"}
            size="sm"
            onClick={() => setSetting("sidebarCollapsed", !rail)}
          >
            {rail ? <PanelLeftOpen size={18} /> : <PanelLeftClose size={18} />}
          </IconButton>
        ) : null}
      </header>
      <ul aria-label="Список чатов" className="min-h-0 flex-1 overflow-y-auto px-2">
        {chats
          .filter((chat) => chat.archivedAt === null)
          .map((chat) => (
            <li key={chat.id}>
              <button
                type="button"
                aria-current={chat.id === activeDoriId || undefined}
                onClick={() => ui.openDori(chat.id)}
                className={cn(
                  "flex w-full items-center gap-2 rounded-control px-3 py-2.5 text-left",
                  chat.id === activeDoriId ? "bg-accent-soft text-accent" : "text-fg hover:bg-surface-2",
                )}
              >
                <span className="min-w-0 flex-1 truncate">{rail ? chat.title.slice(0, 2) : chat.title}</span>
                <CountBadge count={chat.unreadCount} />
              </button>
            </li>
          ))}
      </ul>
    </section>
  );
}
