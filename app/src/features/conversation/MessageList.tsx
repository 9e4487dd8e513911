import type { DoriDetails, DoriSummary, Message } from "@vexo/shared";
import { ArrowDown } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { NEWEST_PAGE_MAX, patchMessage } from "@/cache";
import { useDoriDetailsStanding, useDoriUnread, useMessages, useReceipts, type Standing } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { LIVE_DRAW_EVERY_MS, useThrottled } from "@/hooks/useThrottled";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useOutbox } from "@/stores/outbox";
import { useTyping } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";
import { Button } from "@/ui/Button";
import { CountBadge } from "@/ui/CountBadge";
import { IconButton } from "@/ui/IconButton";
import { Spinner } from "@/ui/Spinner";
import { playOnce } from "@/ui/play-once";
import { toast } from "@/ui/toast";
import { centerRow } from "./center-row";
import { chunkRows, holds, type Chunk } from "./chunks";
import { cutFromNewest, farCutHeight } from "./cut-blocks";
import { OnceAsked, lazyScreen } from "@/ui/lazy-screen";
import { jumpStep } from "./jump";
import { ListChunk, type ListActions } from "./ListChunk";
import { EmptyHistory, HistoryError, SkeletonBubbles, TypingBubble } from "./ListStates";
import { buildRowParts, type Row } from "./rows";
import { useCompanionsDue } from "./use-companions-due";
import { DRAWN_MARGIN_PX, TYPING_BLOCK, useListWindow } from "./use-list-window";
import { usePageRelease } from "./use-page-release";
import { useRowContext } from "./use-row-context";

// Forwarding loads the first time a message is forwarded.
const ForwardDialog = lazyScreen(() => import("./ForwardDialog").then((module) => module.ForwardDialog));

/** Closer to the bottom than this, the list keeps to the newest message. */
const AT_BOTTOM_PX = 80;
const PAGING_AHEAD_PX = 400;
const PAGING_MARGIN = `${PAGING_AHEAD_PX}px 0px 0px 0px`;
interface DrawnFrom {
  data?: { pageParams: unknown };
  outbox: readonly unknown[];
}
/** A page that came or went, and a message the user has just queued, are drawn at once. */
const drawAtOnce = (next: DrawnFrom, taken: DrawnFrom) => next.data?.pageParams !== taken.data?.pageParams || next.outbox.length > taken.outbox.length;
const HIGHLIGHT: Keyframe[] = [{ backgroundColor: "rgb(115 87 246 / 0.18)" }, { backgroundColor: "transparent" }];

export interface MessageListProps {
  doriId: string;
  summary: Standing<DoriSummary> | undefined;
  details: Standing<DoriDetails> | undefined;
}

/** The history of one chat; the conversation mounts one per chat, so its state starts afresh. */
export function MessageList({ doriId, summary, details: shownDetails }: MessageListProps) {
  const me = useSession((s) => s.me);
  const meId = me?.id ?? "";
  const history = useMessages(doriId);
  const receiptsQuery = useReceipts(doriId);
  const allOutbox = useOutbox((s) => s.items);
  // The list reads the details itself too: they may be in before the conversation around it has
  // been told, and the first page is drawn with them (useCompanionsDue).
  const detailsQuery = useDoriDetailsStanding(doriId);
  const details = detailsQuery.data ?? shownDetails;
  // What the rows are drawn from, taken a few times a second while it changes with every
  // message (drawAtOnce names what is not held back; the paging state is read beside it).
  const live = useMemo(
    () => ({ data: history.data, outbox: allOutbox, receipts: receiptsQuery.data }),
    [history.data, allOutbox, receiptsQuery.data],
  );
  const drawnFrom = useThrottled(live, LIVE_DRAW_EVERY_MS, drawAtOnce);
  const receipts = drawnFrom.receipts;
  const outbox = useMemo(() => drawnFrom.outbox.filter((item) => item.doriId === doriId), [drawnFrom.outbox, doriId]);
  const typing = useTyping(doriId, me?.id);
  const jump = useUi((s) => s.jump);
  const now = useNow();
  const today = useMemo(() => new Date(now).setHours(0, 0, 0, 0), [now]);

  const ctx = useRowContext(summary, details, me);

  const companionsDue = useCompanionsDue(drawnFrom.data !== undefined, [detailsQuery, receiptsQuery]);
  const firstPageLoading = history.isPending || companionsDue;

  const pages = drawnFrom.data?.pages;
  const pageParams = drawnFrom.data?.pageParams;
  const parts = useMemo(
    () => buildRowParts({ outbox, pages: pages ?? [], receipts, meId }),
    [outbox, pages, receipts, meId],
  );
  const previousChunks = useRef<Chunk[]>([]);
  const { chunks, cuts } = useMemo(() => {
    const before = previousChunks.current;
    const built = chunkRows(parts, pageParams ?? [], before, pages?.map((page) => page.released) ?? []);
    previousChunks.current = built;
    return { chunks: built, cuts: cutFromNewest(before, built) };
  }, [parts, pageParams, pages]);
  const chunksRef = useRef<Chunk[]>(chunks);
  chunksRef.current = chunks;
  const newestKey = chunks[0]?.items[0]?.row.key;
  const empty = chunks.every((chunk) => chunk.items.length === 0 && chunk.released === undefined);

  const scroller = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const [atBottom, setAtBottom] = useState(true);
  const awayFromBottom = useRef(false);
  const blocks = useListWindow(scroller, awayFromBottom);
  const { keepDrawn, keepOnly } = blocks;
  // A page cut off the newest block while the reader is at the bottom lies two pages above the
  // newest message, beyond the rows drawn around the view: it starts as an empty box of the
  // height its rows take where they stand, instead of being built again only for the observer to
  // find it far. Where they stand near the view (rows that arrived together by the hundred, a
  // window taller than two pages) they are drawn as before. Each cut is judged once, in the
  // render that makes it, since it reads the layout.
  const judgedCuts = useRef(cuts);
  if (judgedCuts.current !== cuts) {
    judgedCuts.current = cuts;
    const root = scroller.current;
    if (root !== null && !awayFromBottom.current) {
      for (const cut of cuts) {
        const height = farCutHeight(cut, root, DRAWN_MARGIN_PX);
        if (height !== undefined) blocks.presumeFar(cut.key, height);
      }
    }
  }
  usePageRelease(doriId, chunks, pageParams, blocks);
  // The blocks change only with the pages (`pageParams` keeps its identity while messages come).
  useEffect(() => {
    keepOnly(new Set(chunksRef.current.map((chunk) => chunk.key)));
  }, [pageParams, keepOnly]);
  const [forwarding, setForwarding] = useState<Message | null>(null);

  // The newest rows known when the list was first shown, and every newest row since; only
  // unknown ones rise in. Older pages never rise in, so their rows are not kept here.
  const seen = useRef<Set<string> | null>(null);
  if (seen.current === null && drawnFrom.data !== undefined) {
    seen.current = new Set((parts[0] ?? []).flatMap((row) => [row.key, row.message.clientMsgId]));
  }
  // Only rows of the newest block can arrive, so a chat left open all day need not remember the
  // rest: once the set holds far more than that block, it keeps just the block's rows it knew.
  const newestItems = chunks[0]?.items;
  if (seen.current !== null && newestItems !== undefined && seen.current.size > 4 * (newestItems.length + NEWEST_PAGE_MAX)) {
    const known = seen.current;
    seen.current = new Set(newestItems.flatMap((item) => [item.row.key, item.row.message.clientMsgId]).filter((key) => known.has(key)));
  }

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const bottom = Math.abs(element.scrollTop) < AT_BOTTOM_PX;
    awayFromBottom.current = !bottom;
    setAtBottom(bottom);
  };

  useLayoutEffect(() => {
    if (atBottom && scroller.current) scroller.current.scrollTop = 0;
  }, [newestKey, atBottom]);

  // Highlighting: the row is drawn first if its block stands empty (far, or its page released),
  // then scrolled to.
  const pendingHighlight = useRef<string | null>(null);
  const runHighlight = useCallback(() => {
    const id = pendingHighlight.current;
    if (id === null) return;
    const row = document.getElementById(`msg-${id}`);
    if (!row) {
      // A page taken back without the message: there is nothing to scroll to, now or later.
      const chunk = chunksRef.current.find((c) => holds(c, id));
      if (chunk === undefined || (chunk.released === undefined && chunk.items.every((item) => item.row.message.id !== id))) {
        pendingHighlight.current = null;
      }
      return;
    }
    pendingHighlight.current = null;
    if (scroller.current) centerRow(row, scroller.current);
    playOnce(row, HIGHLIGHT, { duration: 1400, easing: "ease-out" });
  }, []);
  const highlight = useCallback(
    (messageId: string) => {
      const chunk = chunksRef.current.find((c) => holds(c, messageId));
      if (chunk === undefined) return;
      pendingHighlight.current = messageId;
      keepDrawn(chunk.key);
      runHighlight();
    },
    [keepDrawn, runHighlight],
  );
  useLayoutEffect(runHighlight);

  const actions = useMemo<ListActions>(
    () => ({
      reply: (message) => useUi.getState().setReplyTo(doriId, message),
      edit: (message) => useUi.getState().setEditing(doriId, message),
      remove: (row: Row) => {
        const { api, outbox: queue } = services();
        const done = row.outbox ? queue.discard(row.message.clientMsgId) : api.messages.remove(row.message.id);
        // The message turns into "deleted" when the server's event says so, on every device alike.
        done.catch((error: unknown) => toast(humanError(error), "error"));
      },
      forward: (message) => setForwarding(message),
      react: (message, emoji, on) => {
        const { api, queryClient } = services();
        (on ? api.messages.react(message.id, emoji) : api.messages.unreact(message.id, emoji)).then(
          (answer) => {
            if (answer) patchMessage(queryClient, doriId, message.id, { reactions: answer.reactions });
          },
          (error: unknown) => toast(humanError(error), "error"),
        );
      },
      retry: (clientMsgId) => void services().outbox.retry(clientMsgId).catch(() => undefined),
      jump: (messageId) => highlight(messageId),
      arrives: (row) => {
        const known = seen.current;
        if (known === null) return false;
        // Older pages come in above the reader, out of sight; only the newest rows arrive.
        const newest = chunksRef.current[0]?.items.some((item) => item.row === row) ?? false;
        if (!newest) return false;
        const fresh = !known.has(row.key) && !known.has(row.message.clientMsgId);
        known.add(row.key);
        known.add(row.message.clientMsgId);
        return fresh;
      },
    }),
    [doriId, highlight],
  );

  // Older pages load as the top comes within 400 px; a failed one waits for the reader's retry.
  const { hasNextPage, isFetchingNextPage, isFetchNextPageError, fetchNextPage } = history;
  useEffect(() => {
    const root = scroller.current;
    const target = sentinel.current;
    if (!root || !target || !hasNextPage || isFetchingNextPage || isFetchNextPageError) return;
    let asked = false;
    let live = true;
    const load = () => {
      if (asked) return;
      asked = true;
      // While the history is being read again (the catch-up, a refocus), the call joins that read
      // and loads no page; nothing then changes the conditions above, so it asks again after it.
      void fetchNextPage({ cancelRefetch: false }).finally(() => {
        if (!live) return;
        asked = false;
        if (near()) load();
      });
    };
    const near = () => target.getBoundingClientRect().bottom >= root.getBoundingClientRect().top - PAGING_AHEAD_PX;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && load(), {
      root,
      rootMargin: PAGING_MARGIN,
    });
    observer.observe(target);
    // The observer tells of changes as the engine sees them; WebKit misses a sentinel brought into
    // range by a scroll made in the same frame as a page's arrival, so scrolls are checked too.
    const onScroll = () => near() && load();
    root.addEventListener("scroll", onScroll, { passive: true });
    if (near()) load();
    return () => {
      live = false;
      observer.disconnect();
      root.removeEventListener("scroll", onScroll);
    };
    // The sentinel is there only once the first page is; its arrival re-arms the observer too.
  }, [hasNextPage, isFetchingNextPage, isFetchNextPageError, fetchNextPage, firstPageLoading, empty]);

  // A jump set by the message search: load pages until the message is there, at most 20 by itself.
  const jumpLoads = useRef(0);
  useEffect(() => {
    if (jump === null || jump.doriId !== doriId || firstPageLoading) return;
    const holding = chunks.find((chunk) => holds(chunk, jump.messageId));
    const step = jumpStep({
      loaded: holding !== undefined && holding.released === undefined,
      released: holding?.released !== undefined,
      hasNextPage,
      fetchingNextPage: isFetchingNextPage,
      loads: jumpLoads.current,
    });
    if (step === "highlight") {
      jumpLoads.current = 0;
      useUi.getState().clearJump();
      requestAnimationFrame(() => highlight(jump.messageId));
    } else if (step === "restore") {
      keepDrawn(holding!.key);
    } else if (step === "load") {
      jumpLoads.current += 1;
      void fetchNextPage({ cancelRefetch: false });
    } else if (step === "not-found") {
      jumpLoads.current = 0;
      useUi.getState().clearJump();
      toast("Сообщение не найдено в истории", "info");
    }
  }, [jump, doriId, chunks, hasNextPage, isFetchingNextPage, firstPageLoading, fetchNextPage, highlight, keepDrawn]);

  const unread = useDoriUnread(doriId);
  const encrypted = summary?.isE2ee ?? details?.isE2ee ?? false;
  const firstPageFailed = history.isError && history.data === undefined;

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      <div
        ref={scroller}
        role="log"
        aria-live="polite"
        aria-label="Сообщения"
        onScroll={onScroll}
        className="scroll-pane flex min-h-0 flex-1 flex-col-reverse overflow-x-hidden overflow-y-auto px-3 pt-2 [overflow-anchor:none] sm:px-5"
      >
        <div ref={blocks.track(TYPING_BLOCK)} className="shrink-0">
          {typing.length > 0 ? <TypingBubble /> : null}
        </div>
        {firstPageLoading ? (
          <SkeletonBubbles />
        ) : firstPageFailed ? (
          <HistoryError text={humanError(history.error)} />
        ) : empty ? (
          <EmptyHistory encrypted={encrypted} />
        ) : (
          <>
            {/* The rows reach past their bubbles for the shadows (ListChunk's ROW_BOX); this
                box keeps that reach out of the scrolled length, and spans the list's padding,
                where the shadows showed before. */}
            <div className="-mx-3 -mt-5 flex shrink-0 flex-col-reverse overflow-clip px-3 pt-5 sm:-mx-5 sm:px-5">
              {chunks.map((chunk) => (
                <ListChunk
                  // A block whose page is let go of is mounted anew: the component's previous
                  // props, which React keeps beside the current ones, would still hold its rows.
                  key={chunk.released === undefined ? chunk.key : `${chunk.key}:released`}
                  items={chunk.items}
                  ctx={ctx}
                  actions={actions}
                  today={today}
                  drawn={blocks.draws(chunk.key) && chunk.released === undefined}
                  height={blocks.heightOf(chunk.key)}
                  track={blocks.track(chunk.key)}
                />
              ))}
            </div>
            <div ref={sentinel} className="flex min-h-1 shrink-0 flex-col items-center justify-center gap-2 py-1">
              {isFetchingNextPage ? (
                <Spinner size={18} className="text-muted" />
              ) : isFetchNextPageError ? (
                <>
                  <p role="alert" className="text-center text-sm text-danger">
                    {humanError(history.error)}
                  </p>
                  <Button size="sm" variant="secondary" onClick={() => void fetchNextPage({ cancelRefetch: false })}>
                    Повторить
                  </Button>
                </>
              ) : null}
            </div>
          </>
        )}
      </div>
      {!atBottom ? (
        <div className="absolute right-4 bottom-4">
          <IconButton
            label="К последним сообщениям"
            variant="soft"
            className="shadow-lift"
            onClick={() => scroller.current?.scrollTo({ top: 0, behavior: "smooth" })}
          >
            <ArrowDown size={20} />
          </IconButton>
          {unread > 0 ? <CountBadge count={unread} className="absolute -top-1.5 -right-1.5" /> : null}
        </div>
      ) : null}
      <OnceAsked asked={forwarding !== null}>
        <ForwardDialog message={forwarding} onClose={() => setForwarding(null)} />
      </OnceAsked>
    </div>
  );
}
