import type { DoriSummary } from "@vexo/shared";
import { motion } from "framer-motion";
import { MessageCircle, Settings, Users, type LucideIcon } from "lucide-react";
import { useChats } from "@/hooks/data";
import { useUi, type MobileTab } from "@/stores/ui";
import { CountBadge, cn } from "@/ui";
import { NAV_PILL_SPRING } from "./motion";

const TABS: ReadonlyArray<{ tab: MobileTab; label: string; icon: LucideIcon }> = [
  { tab: "chats", label: "Чаты", icon: MessageCircle },
  { tab: "contacts", label: "Контакты", icon: Users },
  { tab: "settings", label: "Настройки", icon: Settings },
];

/** Unread messages over the chats that are not archived. */
export function unreadOutsideArchive(chats: readonly DoriSummary[]): number {
  let sum = 0;
  for (const chat of chats) if (chat.archivedAt === null) sum += chat.unreadCount;
  return sum;
}

export function BottomNav() {
  const current = useUi((state) => state.mobileTab);
  const setMobileTab = useUi((state) => state.setMobileTab);
  const unread = unreadOutsideArchive(useChats().data ?? []);

  return (
    <nav
      aria-label="Навигация"
      className="glass-strong flex shrink-0 border-t border-line pb-[env(safe-area-inset-bottom)]"
    >
      {TABS.map(({ tab, label, icon: Icon }) => {
        const active = tab === current;
        return (
          <button
            key={tab}
            type="button"
            aria-current={active ? "page" : undefined}
            onClick={() => setMobileTab(tab)}
            className={cn(
              "flex h-14 flex-1 flex-col items-center justify-center gap-0.5 text-[11px] font-medium transition-colors",
              active ? "text-accent" : "text-muted",
            )}
          >
            <span className="relative flex h-7 w-14 items-center justify-center">
              {active ? (
                <motion.span layoutId="bottom-nav-pill" className="absolute inset-0 rounded-full bg-accent-soft" transition={NAV_PILL_SPRING} />
              ) : null}
              <Icon size={20} aria-hidden="true" className="relative" />
              {tab === "chats" ? <CountBadge count={unread} className="absolute -top-1 left-8" /> : null}
            </span>
            {label}
          </button>
        );
      })}
    </nav>
  );
}
