import type { DoriSummary } from "@vexo/shared";
import type { DoriFilter } from "@/stores/ui";

/** The list's filters, in the order the control shows them. */
export const FILTERS: readonly { value: DoriFilter; label: string }[] = [
  { value: "all", label: "Все" },
  { value: "direct", label: "Личные" },
  { value: "group", label: "Группы" },
  { value: "channel", label: "Каналы" },
  { value: "archived", label: "Архив" },
];

/** A chat is unread while it has unread messages or its owner marked it so. */
export function isUnread(chat: Pick<DoriSummary, "unreadCount" | "markedUnread">): boolean {
  return chat.unreadCount > 0 || chat.markedUnread;
}

/**
 * The chats a filter and a search text leave, in the list's order. Archived chats show only
 * under their own filter. A search matches the title, or a direct chat's peer by user name (a
 * leading "@" is the user's way of saying so); group and channel link names are not searched.
 */
export function filterChats(chats: readonly DoriSummary[], filter: DoriFilter, search: string): DoriSummary[] {
  const text = search.trim().toLowerCase();
  const name = text.startsWith("@") ? text.slice(1) : text;
  return chats.filter((chat) => {
    if (filter === "archived" ? chat.archivedAt === null : chat.archivedAt !== null) return false;
    if (filter !== "all" && filter !== "archived" && chat.type !== filter) return false;
    if (text === "") return true;
    if (chat.title.toLowerCase().includes(text)) return true;
    const username = chat.peer?.username;
    return username !== null && username !== undefined && username.toLowerCase().includes(name);
  });
}
