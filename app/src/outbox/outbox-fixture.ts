import type { Message, SendMessageBodyInput } from "@vexo/shared";
import { bareMessage } from "@vexo/shared/fixtures";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { LocalDb } from "@/db";
import { ApiError } from "@/lib/api-error";
import { createOutboxStore } from "@/stores/outbox";
import { Outbox } from "./outbox";
import type { OutboxClock, OutboxDeps } from "./outbox-deps";

export const DORI = "0190a000-0000-7000-8000-0000000000d1";

/** What a scripted server does with one attempt. */
export type Verdict = "ok" | "network" | "ack-timeout" | Error | ((body: SendMessageBodyInput) => Promise<Message>);

export function storedMessage(doriId: string, body: SendMessageBodyInput, n: number): Message {
  return {
    ...bareMessage,
    id: `0190b000-0000-7000-8000-${String(n).padStart(12, "0")}`,
    doriId,
    senderId: "0190a000-0000-7000-8000-0000000000e1",
    clientMsgId: body.clientMsgId,
    kind: "text",
    body: body.body ?? null,
    createdAt: "2026-01-01T10:00:00Z",
  };
}

export const refusal = (status: number, code: string, message = "server says no", retryAfterSec?: number) =>
  new ApiError({ status, code: code as ApiError["code"], message, ...(retryAfterSec ? { retryAfterSec } : {}) });

/** A clock whose timers run only when the test moves it on. */
export function manualClock(start = Date.parse("2026-01-01T10:00:00Z")) {
  let now = start;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let next = 1;
  const clock: OutboxClock & { advance(ms: number): void; pending(): number } = {
    now: () => now,
    setTimeout: (fn, ms) => {
      const id = next++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout: (id) => {
      timers = timers.filter((t) => t.id !== id);
    },
    advance(ms) {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      for (const t of due) t.fn();
    },
    pending: () => timers.length,
  };
  return clock;
}

/**
 * An outbox over a fresh fake IndexedDB, a realtime client and a REST send that both answer
 * from one script, and a record of every attempt in order.
 */
export function outboxFixture(options: { indexedDB?: IDBFactory; online?: boolean } = {}) {
  let serial = 0;
  const indexedDB = options.indexedDB ?? new IDBFactory();
  const db = new LocalDb(undefined, { indexedDB, IDBKeyRange });
  const store = createOutboxStore();
  const script: Verdict[] = [];
  const attempts: { via: "socket" | "rest"; body: SendMessageBodyInput }[] = [];
  const sent: Message[] = [];
  const realtime = { current: options.online === false ? "offline" : "online" };
  const answer = async (via: "socket" | "rest", doriId: string, body: SendMessageBodyInput) => {
    attempts.push({ via, body });
    const verdict = script.shift() ?? "ok";
    if (typeof verdict === "function") return verdict(body);
    if (verdict instanceof Error) throw verdict;
    if (verdict === "network")
      throw new ApiError({ status: 0, code: "network", message: via === "socket" ? "realtime is offline" : "fetch failed" });
    if (verdict === "ack-timeout") throw new ApiError({ status: 0, code: "network", message: "ack timeout" });
    return storedMessage(doriId, body, ++serial);
  };
  const clock = manualClock();
  const deps: OutboxDeps = {
    db,
    api: { chats: { send: (doriId, body) => answer("rest", doriId, body) } },
    realtime: {
      get current() {
        return realtime.current;
      },
      sendMessage: (doriId, body) => answer("socket", doriId, body),
    },
    onSent: (message) => sent.push(message),
    store,
    clock,
  };
  const outbox = new Outbox(deps);
  return { db, indexedDB, store, outbox, script, attempts, sent, realtime, clock, deps };
}
