import { create } from "zustand";
import type { OutboxItem } from "@/db";

export interface OutboxState {
  /** Every queued item of the current sign-in, oldest first. */
  items: OutboxItem[];
  load: (items: OutboxItem[]) => void;
  upsert: (item: OutboxItem) => void;
  remove: (clientMsgId: string) => void;
}

// Array sort is stable, so items queued within the same millisecond keep their order.
const byCreatedAt = (items: OutboxItem[]) =>
  [...items].sort((a, b) => a.createdAt.localeCompare(b.createdAt));

/** A fresh outbox store; the page has one, `useOutbox`. */
/**
 * Same result as appending and sorting again (after every item of an equal or earlier time), in
 * one pass: a flush saves each item twice, and the queue may hold thousands.
 */
function insertSorted(items: OutboxItem[], item: OutboxItem): OutboxItem[] {
  const rest = items.filter((i) => i.clientMsgId !== item.clientMsgId);
  let at = rest.length;
  while (at > 0 && rest[at - 1]!.createdAt.localeCompare(item.createdAt) > 0) at -= 1;
  rest.splice(at, 0, item);
  return rest;
}

export const createOutboxStore = () =>
  create<OutboxState>()((set) => ({
  items: [],
  load: (items) => set({ items: byCreatedAt(items) }),
  upsert: (item) => set((state) => ({ items: insertSorted(state.items, item) })),
  remove: (clientMsgId) =>
    set((state) => ({ items: state.items.filter((i) => i.clientMsgId !== clientMsgId) })),
  }));

export const useOutbox = createOutboxStore();

export type OutboxStore = Pick<typeof useOutbox, "getState">;
