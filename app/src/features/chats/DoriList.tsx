import type { DoriSummary } from "@vexo/shared";
import { Archive, RefreshCw, Users } from "lucide-react";
import { memo, useLayoutEffect, useMemo, useRef, type RefObject } from "react";
import { useChats } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { LIVE_DRAW_EVERY_MS, useThrottled } from "@/hooks/useThrottled";
import { humanError } from "@/lib/api-error";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { Button, EmptyState, Skeleton } from "@/ui";
import { DoriContextMenu } from "./DoriContextMenu";
import { DoriListItem } from "./DoriListItem";
import { filterChats } from "./filter";
import { MOVE_EASING, MOVE_MS, fadeOut, riseIn, rowTransform, useLeavingRows, type PlacedChat } from "./row-motion";
import { useRowFocus, useWindowedRows } from "./windowed-rows";

export const ROW_HEIGHT = 72;
const PLACEHOLDER_ROWS = 8;
// A row whose place changes (the order or the filter changed) glides there.
const MOVING = `transform ${MOVE_MS}ms ${MOVE_EASING}`;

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

const NO_NEWCOMERS: ReadonlySet<string> = new Set();

/**
 * Chats that were in the list before are drawn where they are; chats new to it rise in, in the
 * draw where they first appear. A draw with the same list (every step of a scroll) compares
 * nothing and allocates nothing: a set of thousands of ids a step kept the collector busy.
 */
function useNewcomers(chats: readonly DoriSummary[], loaded: boolean): ReadonlySet<string> {
  const known = useRef<{ chats: readonly DoriSummary[]; ids: Set<string> } | null>(null);
  if (!loaded) return NO_NEWCOMERS;
  const previous = known.current;
  if (previous?.chats === chats) return NO_NEWCOMERS;
  known.current = { chats, ids: new Set(chats.map((chat) => chat.id)) };
  if (previous === null) return NO_NEWCOMERS;
  const fresh = new Set<string>();
  for (const chat of chats) if (!previous.ids.has(chat.id)) fresh.add(chat.id);
  return fresh;
}

interface ChatRowProps {
  chat: DoriSummary;
  index: number;
  active: boolean;
  meId: string | undefined;
  now: number;
  /** New to the list: it rises in rather than being drawn in place. */
  fresh?: boolean;
  /** Its chat left the list: it fades where it was and takes no focus from the keys. */
  leaving?: boolean;
}

/**
 * One drawn row. Each step of a scroll moves the window by a few rows: the rows that stay get the
 * same props and are not drawn again, so a step costs the rows that come into view.
 */
const ChatRow = memo(function ChatRow({ chat, index, active, meId, now, fresh = false, leaving = false }: ChatRowProps) {
  const top = index * ROW_HEIGHT;
  const element = useRef<HTMLLIElement>(null);
  const arrival = useRef({ fresh, leaving, top });

  useLayoutEffect(() => {
    const { fresh: rising, leaving: going, top: at } = arrival.current;
    if (element.current === null) return;
    if (going) fadeOut(element.current, at);
    else if (rising) riseIn(element.current, at);
  }, []);

  return (
    <li
      ref={element}
      className="absolute inset-x-0 top-0 py-0.5"
      style={{ height: ROW_HEIGHT, transform: rowTransform(top), transition: MOVING }}
      data-leaving={leaving || undefined}
    >
      <DoriContextMenu chat={chat}>
        <DoriListItem
          chat={chat}
          active={active}
          meId={meId}
          now={now}
          data-row={leaving ? undefined : index}
          onClick={() => useUi.getState().openDori(chat.id)}
        />
      </DoriContextMenu>
    </li>
  );
});

/** The account's chats the filter and the search leave; only the rows in view are drawn. */
export function DoriList({ scroller }: { scroller: RefObject<HTMLElement> }) {
  const chats = useChats();
  const filter = useUi((state) => state.filter);
  const search = useUi((state) => state.search);
  const activeDoriId = useUi((state) => state.activeDoriId);
  const meId = useSession((state) => state.me?.id);
  const now = useNow();
  const list = useRef<HTMLUListElement>(null);

  // Taken a few times a second while messages keep changing it; the first load at once.
  const listed = useThrottled(chats.data, LIVE_DRAW_EVERY_MS, (next, taken) => next === undefined || taken === undefined);
  const shown = useMemo(() => filterChats(listed ?? [], filter, search), [listed, filter, search]);
  const fresh = useNewcomers(shown, listed !== undefined);
  const { range, reveal } = useWindowedRows(shown.length, ROW_HEIGHT, scroller, list);
  const onKeyDown = useRowFocus(shown.length, list, reveal);
  const stillListed = useMemo(() => new Set(shown.map((chat) => chat.id)), [shown]);
  const drawn = useMemo<PlacedChat[]>(
    () => shown.slice(range.start, range.end).map((chat, offset) => ({ chat, index: range.start + offset })),
    [shown, range.start, range.end],
  );
  const leaving = useLeavingRows(drawn, stillListed);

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

  return (
    <ul
      ref={list}
      aria-label="Список чатов"
      onKeyDown={onKeyDown}
      className="relative mx-2"
      style={{ height: shown.length * ROW_HEIGHT }}
      data-count={shown.length}
    >
      {drawn.map(({ chat, index }) => (
        <ChatRow
          key={chat.id}
          chat={chat}
          index={index}
          active={chat.id === activeDoriId}
          meId={meId}
          now={now}
          fresh={fresh.has(chat.id)}
        />
      ))}
      {leaving.map(({ chat, index }) => (
        <ChatRow key={`leaving:${chat.id}`} chat={chat} index={index} active={chat.id === activeDoriId} meId={meId} now={now} leaving />
      ))}
    </ul>
  );
}
