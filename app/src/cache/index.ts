export { keys } from "./keys";
export type { CachedChats, CachedHistory, CachedReceipts, HistoryPage, ReleasedPage } from "./keys";
export { pageItems, releasedHolds, releasePages, restorePages } from "./history-release";
export { isChats, isHistory, shareChats, shareHistory, sharing } from "./share-by-id";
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
