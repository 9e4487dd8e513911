import * as ContextMenu from "@radix-ui/react-context-menu";
import type { DoriSummary } from "@vexo/shared";
import { Archive, ArchiveArrowUp, Bell, BellOff, MailOpen, MailDot, Pin, PinOff } from "lucide-react";
import type { ReactElement } from "react";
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

/** A chat's menu, opened by a right click or a long press on the element it wraps. */
export function DoriContextMenu({ chat, children }: { chat: DoriSummary; children: ReactElement }) {
  return (
    <ContextMenu.Root modal={false}>
      <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
      <ContextMenu.Portal>
        <ContextMenu.Content className={menuContent} collisionPadding={8}>
          <MenuItems chat={chat} />
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
