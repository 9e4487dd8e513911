import * as ContextMenu from "@radix-ui/react-context-menu";
import { cloneElement, useLayoutEffect, useRef, useState, type MouseEvent, type PointerEvent, type ReactElement, type ReactNode } from "react";
import { menuContent } from "@/ui/menu";

/** How long a touch stays down before it opens the menu, as the menu's own trigger waits. */
const LONG_PRESS_MS = 700;

interface Point {
  x: number;
  y: number;
}

export interface BubbleMenuProps {
  /** The bubble offers no menu (pending or deleted): its right clicks and long presses do nothing. */
  disabled: boolean;
  /** The bubble the menu opens on. */
  children: ReactElement;
  /** The menu's items, drawn only while it is open. */
  items: () => ReactNode;
}

/**
 * A bubble's context menu, built the first time it is asked for. A history draws thousands of
 * bubbles that are never right-clicked, and the menu's machinery was a large part of what each
 * cost to draw. Until then, the bubble only listens for a right click or a long press; the first
 * one builds the menu beside the bubble and opens it where the pointer was. The menu opens from a
 * trigger of no size, so the bubble itself is never drawn again for it.
 */
export function BubbleMenu({ disabled, children, items }: BubbleMenuProps) {
  const [built, setBuilt] = useState(false);
  const trigger = useRef<HTMLSpanElement>(null);
  const waiting = useRef<Point | null>(null);
  const press = useRef<ReturnType<typeof setTimeout> | null>(null);

  const openAt = (point: Point) => {
    const target = trigger.current;
    if (target === null) {
      waiting.current = point;
      setBuilt(true);
      return;
    }
    target.dispatchEvent(new window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: point.x, clientY: point.y }));
  };

  // The menu built for a right click opens as soon as its trigger is in the document.
  useLayoutEffect(() => {
    const point = waiting.current;
    if (!built || point === null) return;
    waiting.current = null;
    openAt(point);
  });

  const endPress = () => {
    if (press.current !== null) clearTimeout(press.current);
    press.current = null;
  };
  // A press still held when the bubble goes opens nothing.
  useLayoutEffect(() => () => endPress(), []);

  const bubble = disabled
    ? children
    : cloneElement(children, {
        onContextMenu: (event: MouseEvent) => {
          event.preventDefault();
          openAt({ x: event.clientX, y: event.clientY });
        },
        onPointerDown: (event: PointerEvent) => {
          if (event.pointerType === "mouse") return;
          endPress();
          const point = { x: event.clientX, y: event.clientY };
          press.current = setTimeout(() => {
            press.current = null;
            openAt(point);
          }, LONG_PRESS_MS);
        },
        onPointerMove: (event: PointerEvent) => event.pointerType !== "mouse" && endPress(),
        onPointerUp: endPress,
        onPointerCancel: endPress,
      });

  return (
    <>
      {bubble}
      {built ? (
        <ContextMenu.Root>
          <ContextMenu.Trigger asChild disabled={disabled}>
            <span ref={trigger} aria-hidden="true" className="pointer-events-none fixed top-0 left-0 size-0" />
          </ContextMenu.Trigger>
          <ContextMenu.Portal>
            <ContextMenu.Content className={menuContent}>{items()}</ContextMenu.Content>
          </ContextMenu.Portal>
        </ContextMenu.Root>
      ) : null}
    </>
  );
}
