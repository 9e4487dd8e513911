import * as ContextMenu from "@radix-ui/react-context-menu";
import type { DoriSummary } from "@vexo/shared";
import { Archive, ArchiveArrowUp, Bell, BellOff, MailOpen, MailDot, Pin, PinOff } from "lucide-react";
import { cloneElement, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent, type ReactElement } from "react";
import { flushSync } from "react-dom";
import { MUTE_FOREVER, isMuted, updateMyDori } from "@/lib/dori-actions";
import { services } from "@/lib/services";
import { menuContent, menuItem, menuSeparator } from "@/ui";
import { isUnread } from "./filter";

/** The account's own settings of one chat, as its menu changes them. */
function MenuItems({ chat }: { chat: DoriSummary }) {
  const pinned = chat.pinnedAt !== null;
  const unread = isUnread(chat);
  const muted = isMuted(chat);
  const archived = chat.archivedAt !== null;

  const toggleRead = () => {
    if (!unread) {
      void updateMyDori(chat, { markedUnread: true });
      return;
    }
    void updateMyDori(chat, { markedUnread: false });
    // A chat that was only marked has nothing to read: no read marker goes out for it.
    if (chat.unreadCount > 0) services().markRead(chat.id);
  };

  return (
    <>
      <ContextMenu.Item className={menuItem} onSelect={() => void updateMyDori(chat, { pinned: !pinned })}>
        {pinned ? <PinOff size={16} aria-hidden="true" /> : <Pin size={16} aria-hidden="true" />}
        {pinned ? "Открепить" : "Закрепить"}
      </ContextMenu.Item>
      <ContextMenu.Item className={menuItem} onSelect={toggleRead}>
        {unread ? <MailOpen size={16} aria-hidden="true" /> : <MailDot size={16} aria-hidden="true" />}
        {unread ? "Пометить как прочитанный" : "Пометить как непрочитанный"}
      </ContextMenu.Item>
      <ContextMenu.Item
        className={menuItem}
        onSelect={() => void updateMyDori(chat, { mutedUntil: muted ? null : MUTE_FOREVER })}
      >
        {muted ? <Bell size={16} aria-hidden="true" /> : <BellOff size={16} aria-hidden="true" />}
        {muted ? "Включить уведомления" : "Без звука"}
      </ContextMenu.Item>
      <ContextMenu.Separator className={menuSeparator} />
      <ContextMenu.Item className={menuItem} onSelect={() => void updateMyDori(chat, { archived: !archived })}>
        {archived ? <ArchiveArrowUp size={16} aria-hidden="true" /> : <Archive size={16} aria-hidden="true" />}
        {archived ? "Вернуть из архива" : "В архив"}
      </ContextMenu.Item>
    </>
  );
}

/**
 * A chat's menu, opened by a right click or a long press on the element it wraps.
 *
 * A long list scrolls thousands of rows past that nobody opens a menu on, so the menu's machinery
 * is set up for a row only when a menu is asked for there: the gesture that asks is then handed to
 * the row as it is drawn with its menu, as if the menu had been there from the start.
 */
export function DoriContextMenu({ chat, children }: { chat: DoriSummary; children: ReactElement }) {
  const [armed, setArmed] = useState(false);
  const drawn = useRef<HTMLElement | null>(null);

  if (!armed) {
    const arm = () => flushSync(() => setArmed(true));
    return cloneElement(children, {
      // A right click: the row takes its menu, and the same click goes to it once more.
      onContextMenu: (event: ReactMouseEvent) => {
        const native = event.nativeEvent;
        const focused = document.activeElement === event.currentTarget;
        // The engine's own menu must not open over ours.
        event.preventDefault();
        arm();
        const row = drawn.current;
        if (row === null) return;
        if (focused) row.focus({ preventScroll: true });
        row.dispatchEvent(new MouseEvent(native.type, native));
      },
      // A finger or a pen comes over the row before it presses: the row takes its menu then, so
      // the press, its long hold and its tap all reach the row as it stays.
      onPointerOver: (event: PointerEvent) => {
        if (event.pointerType !== "mouse") arm();
      },
    });
  }

  return (
    <ContextMenu.Root modal={false}>
      {/* The wrapped rows carry no ref of their own, so this one takes its place. */}
      <ContextMenu.Trigger asChild>{cloneElement(children, { ref: drawn })}</ContextMenu.Trigger>
      <ContextMenu.Portal>
        <ContextMenu.Content className={menuContent} collisionPadding={8}>
          <MenuItems chat={chat} />
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
