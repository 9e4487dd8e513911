export { keys } from "./keys";
export type { CachedChats, CachedHistory, CachedReceipts, HistoryPage } from "./keys";
export { sortChats } from "./sort-chats";
export {
  applyIncomingToDori,
  messageStatus,
  messageStatusOf,
  NEWEST_PAGE_MAX,
  patchDori,
  patchMessage,
  upsertMessage,
  upsertReceipt,
} from "./mutations";
export type { IncomingOptions, MessageStatus } from "./mutations";
