import type { DoriSummary } from "@vexo/shared";
import { AnimatePresence, motion } from "framer-motion";
import { Archive, RefreshCw, Users } from "lucide-react";
import { useMemo, useRef, type RefObject } from "react";
import { useChats } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { humanError } from "@/lib/api-error";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { Button, EmptyState, Skeleton } from "@/ui";
import { DoriContextMenu } from "./DoriContextMenu";
import { DoriListItem } from "./DoriListItem";
import { filterChats } from "./filter";
import { useRowFocus, useWindowedRows } from "./windowed-rows";

export const ROW_HEIGHT = 72;
const PLACEHOLDER_ROWS = 8;
const MOVE = { type: "tween", duration: 0.22, ease: "easeOut" } as const;

function Placeholders() {
  return (
    <div aria-busy="true" aria-label="Загрузка чатов" className="flex flex-col px-2">
      {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
        <div key={i} className="flex h-[72px] items-center gap-3 px-2.5">
          <Skeleton className="size-12 shrink-0 rounded-full" />
          <div className="flex flex-1 flex-col gap-2">
            <Skeleton className="h-3.5 w-2/5" />
            <Skeleton className="h-3 w-4/5" />
          </div>
        </div>
      ))}
    </div>
  );
}

/** Chats that were in the list before are drawn where they are; chats new to it rise in. */
function useNewcomers(chats: readonly DoriSummary[], loaded: boolean) {
  const known = useRef<Set<string> | null>(null);
  const previous = known.current;
  const fresh = new Set<string>();
  if (!loaded) return fresh;
  if (previous !== null) for (const chat of chats) if (!previous.has(chat.id)) fresh.add(chat.id);
  known.current = new Set(chats.map((chat) => chat.id));
  return fresh;
}

/**
 * How a row leaves: scrolled out of the window it goes at once, a chat that left the list fades
 * and shrinks. The set of listed chats reaches a leaving row through the presence's `custom`.
 */
function leaving(id: string) {
  return {
    gone: (listed: ReadonlySet<string>) =>
      listed.has(id) ? { opacity: 0, transition: { duration: 0 } } : { opacity: 0, scale: 0.96, transition: MOVE },
  };
}

/** The account's chats the filter and the search leave; only the rows in view are drawn. */
export function DoriList({ scroller }: { scroller: RefObject<HTMLElement> }) {
  const chats = useChats();
  const filter = useUi((state) => state.filter);
  const search = useUi((state) => state.search);
  const activeDoriId = useUi((state) => state.activeDoriId);
  const meId = useSession((state) => state.me?.id);
  const now = useNow();
  const list = useRef<HTMLUListElement>(null);

  const shown = useMemo(() => filterChats(chats.data ?? [], filter, search), [chats.data, filter, search]);
  const fresh = useNewcomers(shown, chats.data !== undefined);
  const { range, reveal } = useWindowedRows(shown.length, ROW_HEIGHT, scroller, list);
  const onKeyDown = useRowFocus(shown.length, list, reveal);
  const stillListed = useMemo(() => new Set(shown.map((chat) => chat.id)), [shown]);

  if (chats.isPending) return <Placeholders />;
  if (chats.isError && chats.data === undefined) {
    return (
      <EmptyState
        icon={<RefreshCw size={26} />}
        title="Не удалось загрузить чаты"
        text={humanError(chats.error)}
        action={
          <Button variant="secondary" size="sm" onClick={() => void chats.refetch()}>
            Повторить
          </Button>
        }
      />
    );
  }
  if (shown.length === 0) {
    if (search.trim() !== "") return null;
    if (filter === "archived") return <EmptyState icon={<Archive size={26} />} title="Архив пуст" />;
    return (
      <EmptyState
        icon={<Users size={26} />}
        title="Пока нет чатов"
        text="Найдите друзей по имени пользователя или номеру телефона"
        action={
          <button
            type="button"
            className="text-sm font-semibold text-accent hover:underline"
            onClick={() => useUi.getState().openNewDori("direct")}
          >
            Начать новый чат
          </button>
        }
      />
    );
  }

  const rows = shown.slice(range.start, range.end);
  return (
    <ul
      ref={list}
      aria-label="Список чатов"
      onKeyDown={onKeyDown}
      className="relative mx-2"
      style={{ height: shown.length * ROW_HEIGHT }}
      data-count={shown.length}
    >
      <AnimatePresence initial={false} custom={stillListed}>
        {rows.map((chat, offset) => {
          const index = range.start + offset;
          const top = index * ROW_HEIGHT;
          return (
            <motion.li
              key={chat.id}
              custom={stillListed}
              className="absolute inset-x-0 top-0 py-0.5"
              style={{ height: ROW_HEIGHT }}
              initial={fresh.has(chat.id) ? { opacity: 0, y: top + 12 } : false}
              animate={{ opacity: 1, y: top, scale: 1 }}
              variants={leaving(chat.id)}
              exit="gone"
              transition={MOVE}
            >
              <DoriContextMenu chat={chat}>
                <DoriListItem
                  chat={chat}
                  active={chat.id === activeDoriId}
                  meId={meId}
                  now={now}
                  data-row={index}
                  onClick={() => useUi.getState().openDori(chat.id)}
                />
              </DoriContextMenu>
            </motion.li>
          );
        })}
      </AnimatePresence>
    </ul>
  );
}
