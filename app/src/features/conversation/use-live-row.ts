import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent } from "react";
import { HOVER_ACTION } from "./HoverActions";

export interface LiveRow {
  /** The pointer or focus has come to the row at least once. */
  live: boolean;
  rowProps: {
    ref: (element: HTMLElement | null) => void;
    onPointerEnter(): void;
    onFocus(event: FocusEvent<HTMLElement>): void;
  };
}

/**
 * A row comes alive, and stays so, once the pointer enters it or focus lands inside it. When the
 * focus landed on a stand-in hover action, it moves on to the real button that replaces it, so a
 * keyboard user never notices the swap.
 */
export function useLiveRow(): LiveRow {
  const [live, setLive] = useState(false);
  const element = useRef<HTMLElement | null>(null);
  const refocus = useRef<string | null>(null);

  const ref = useCallback((node: HTMLElement | null) => {
    element.current = node;
  }, []);
  const onPointerEnter = () => setLive(true);
  const onFocus = (event: FocusEvent<HTMLElement>) => {
    if (live) return;
    refocus.current = event.target.getAttribute(HOVER_ACTION);
    setLive(true);
  };

  useLayoutEffect(() => {
    const which = refocus.current;
    if (!live || which === null) return;
    refocus.current = null;
    const target = element.current?.querySelector<HTMLElement>(`[${HOVER_ACTION}="${which}"]`);
    if (target && document.activeElement !== target) target.focus();
  }, [live]);

  return { live, rowProps: { ref, onPointerEnter, onFocus } };
}
