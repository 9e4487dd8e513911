export { createEventDispatcher, READ_DEBOUNCE_MS, RESYNC_PAGE } from "./event-dispatcher";
export type { EventDispatcher } from "./event-dispatcher";
export type { CallEvent, DispatchDeps, DispatchSettings } from "./dispatch-deps";
