import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";

/** The rows of a long list that lie in or near the scrolled view; the others are not drawn. */
export interface RowWindow {
  start: number;
  /** One past the last row drawn. */
  end: number;
}

// Rows drawn beyond each edge of the view, so a fast scroll does not show blank space first.
const OVERSCAN = 8;
// Before the scroller has a size (first render, or a page without layout) this much is assumed.
const UNMEASURED_VIEW = 900;

function windowFor(count: number, rowHeight: number, scroller: HTMLElement | null, list: HTMLElement | null): RowWindow {
  if (scroller === null || list === null) return { start: 0, end: Math.min(count, Math.ceil(UNMEASURED_VIEW / rowHeight)) };
  const view = scroller.clientHeight || UNMEASURED_VIEW;
  const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
  const from = scroller.scrollTop - listTop;
  const start = Math.max(0, Math.floor(from / rowHeight) - OVERSCAN);
  const end = Math.min(count, Math.ceil((from + view) / rowHeight) + OVERSCAN);
  return { start: Math.min(start, end), end };
}

/**
 * Keeps track of which rows of a list of fixed-height rows to draw while its scroller moves or
 * changes size: a list of thousands of chats costs the rows on screen, not all of them. The list
 * element may sit below other content inside the scroller.
 */
export function useWindowedRows(count: number, rowHeight: number, scroller: RefObject<HTMLElement>, list: RefObject<HTMLElement>) {
  const [range, setRange] = useState<RowWindow>(() => windowFor(count, rowHeight, null, null));
  const latest = useRef({ count, rowHeight });
  latest.current = { count, rowHeight };

  const measure = useCallback(() => {
    const next = windowFor(latest.current.count, latest.current.rowHeight, scroller.current, list.current);
    setRange((current) => (current.start === next.start && current.end === next.end ? current : next));
  }, [scroller, list]);

  useLayoutEffect(measure, [measure, count, rowHeight]);

  useEffect(() => {
    const element = scroller.current;
    if (element === null) return;
    element.addEventListener("scroll", measure, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", measure);
      observer?.disconnect();
    };
  }, [scroller, measure]);

  /** Scrolls the least needed to show the whole row. */
  const reveal = useCallback(
    (index: number) => {
      const element = scroller.current;
      const listElement = list.current;
      if (element === null || listElement === null) return;
      const listTop = listElement.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
      const top = listTop + index * rowHeight;
      if (top < element.scrollTop) element.scrollTop = top;
      else if (top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = top + rowHeight - element.clientHeight;
      measure();
    },
    [scroller, list, rowHeight, measure],
  );

  return { range, reveal };
}

/**
 * Arrow Up and Down move the focus between the rows of a windowed list, clamped at both ends;
 * with no row focused either key focuses the first. A row out of view is scrolled to and
 * focused once it is drawn. Rows carry `data-row` with their index.
 */
export function useRowFocus(count: number, list: RefObject<HTMLElement>, reveal: (index: number) => void) {
  const pending = useRef<number | null>(null);

  const focusDrawn = (index: number) => {
    const row = list.current?.querySelector<HTMLElement>(`[data-row="${index}"]`);
    if (!row) return false;
    row.focus({ preventScroll: true });
    return true;
  };

  useLayoutEffect(() => {
    if (pending.current !== null && focusDrawn(pending.current)) pending.current = null;
  });

  return (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    if (count === 0) return;
    event.preventDefault();
    const focused = document.activeElement?.closest<HTMLElement>("[data-row]");
    const current = focused && list.current?.contains(focused) ? Number(focused.dataset.row) : null;
    const next =
      current === null ? 0 : Math.max(0, Math.min(count - 1, current + (event.key === "ArrowDown" ? 1 : -1)));
    reveal(next);
    if (!focusDrawn(next)) pending.current = next;
  };
}
