import type { Message, ServerEvent } from "@vexo/shared";
import { InfiniteQueryObserver } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";
import { DORI, ME, PEER, freshClient, historyIds, msg, page, summary, withHistory } from "@/cache/cache-fixture";
import { keys, releasePages, type CachedChats, type CachedHistory, type CachedReceipts, type HistoryPage } from "@/cache";
import type { PageQuery } from "@/lib/api";
import type { DispatchDeps, DispatchSettings } from "./dispatch-deps";
import { createEventDispatcher, READ_DEBOUNCE_MS } from "./event-dispatcher";

/** A dispatcher over a real query cache, with every other collaborator recorded. */
function dispatchFixture(over: { me?: boolean; active?: string | null; focus?: boolean; online?: boolean; settings?: Partial<DispatchSettings> } = {}) {
  const qc = freshClient();
  const timers: (() => void)[] = [];
  const frames: unknown[] = [];
  const state = { me: over.me ?? true, active: over.active ?? null, focus: over.focus ?? true, online: over.online ?? true };
  const settings: DispatchSettings = { incognito: false, messageSound: true, notifications: true, messagePreview: true, ...over.settings };
  const deps = {
    queryClient: qc,
    me: () => (state.me ? { id: ME } : null),
    e2ee: { open: vi.fn(async (m: Message) => m), openAll: vi.fn(async (ms: Message[]) => ms) },
    outbox: { acknowledge: vi.fn(), reports: vi.fn((_clientMsgId: string) => false) },
    realtime: { send: vi.fn((f: unknown) => (state.online ? (frames.push(f), true) : false)) },
    api: { chats: { read: vi.fn(async () => ({})), history: vi.fn(async (_doriId: string, _query: PageQuery): Promise<HistoryPage | undefined> => ({ items: [], nextCursor: null })) } },
    typing: { setTyping: vi.fn(), clearTyping: vi.fn(), setPresence: vi.fn() },
    ui: { activeDoriId: () => state.active, closeDori: vi.fn() },
    hasFocus: () => state.focus,
    settings: () => settings,
    playTone: vi.fn(),
    showNotification: vi.fn(async () => undefined),
    signOutLocally: vi.fn(async () => undefined),
    applyAppConfig: vi.fn(),
    handleCallEvent: vi.fn(),
    setTimeout: (fn: () => void) => (timers.push(fn), timers.length),
    clearTimeout: (h: unknown) => {
      timers[(h as number) - 1] = () => undefined;
    },
  } satisfies DispatchDeps;
  const d = createEventDispatcher(deps);
  const fire = () => timers.splice(0).forEach((t) => t());
  qc.setQueryData<CachedChats>(keys.chats, { chats: [summary({ title: "Чат", lastMessage: msg(1), unreadCount: 0, lastReadId: msg(1).id })] });
  withHistory(qc, [page([1])]);
  const chat = () => qc.getQueryData<CachedChats>(keys.chats)!.chats[0]!;
  return { qc, deps, d, state, frames, fire, chat, settings };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("handleEvent", () => {
  it("ignores every event while no account is loaded", async () => {
    const f = dispatchFixture({ me: false });
    const before = structuredClone([f.qc.getQueryData(keys.chats), f.qc.getQueryData(keys.messages(DORI))]);
    const events: ServerEvent[] = [
      { type: "message.new", message: msg(2) },
      { type: "message.deleted", doriId: DORI, messageId: msg(1).id },
      { type: "typing", doriId: DORI, userId: PEER },
      { type: "session.revoked", sessionId: PEER },
    ];
    events.forEach((e) => f.d.handleEvent(e));
    await flush();
    expect([f.qc.getQueryData(keys.chats), f.qc.getQueryData(keys.messages(DORI))]).toEqual(before);
    expect(f.deps.e2ee.open).not.toHaveBeenCalled();
    expect(f.deps.typing.setTyping).not.toHaveBeenCalled();
    expect(f.deps.signOutLocally).not.toHaveBeenCalled();
  });

  it.each([
    { name: "own echo", sender: ME, active: null, focus: true, unread: 0, delivered: false, read: false, notified: false },
    { name: "other user, chat in view", sender: PEER, active: DORI, focus: true, unread: 0, delivered: true, read: true, notified: false },
    { name: "other user, window unfocused", sender: PEER, active: DORI, focus: false, unread: 1, delivered: true, read: false, notified: true },
    { name: "system message", sender: null, active: null, focus: true, unread: 0, delivered: false, read: false, notified: false },
  ])("message.new: $name", async ({ sender, active, focus, unread, delivered, read, notified }) => {
    const f = dispatchFixture({ active, focus });
    const m = msg(2, { senderId: sender, kind: sender === null ? "system" : "text" });
    f.d.handleEvent({ type: "message.new", message: m });
    await flush();
    expect(historyIds(f.qc)).toEqual([[2, 1]]);
    expect(f.chat().lastMessage?.id).toBe(m.id);
    expect(f.chat().unreadCount).toBe(unread);
    expect(f.deps.outbox.acknowledge).toHaveBeenCalledTimes(sender === ME ? 1 : 0);
    expect(f.frames.some((x) => (x as { type: string }).type === "delivered")).toBe(delivered);
    f.fire();
    expect(f.frames.some((x) => (x as { type: string }).type === "read")).toBe(read);
    expect(f.deps.showNotification).toHaveBeenCalledTimes(notified ? 1 : 0);
    expect(f.deps.playTone).toHaveBeenCalledTimes(notified ? 1 : 0);
  });

  it.each([
    { name: "the own echo of a message the outbox has had accepted is left to it", sender: ME, when: "before", applied: false },
    { name: "so is one whose acknowledgement the outbox takes while it opens", sender: ME, when: "while opening", applied: false },
    { name: "another member's message with that clientMsgId is applied", sender: PEER, when: "before", applied: true },
  ])("message.new: $name", async ({ sender, when, applied }) => {
    const f = dispatchFixture();
    const m = msg(2, { senderId: sender });
    let accepted = when === "before";
    f.deps.outbox.reports.mockImplementation((clientMsgId) => accepted && clientMsgId === m.clientMsgId);
    f.deps.e2ee.open.mockImplementationOnce(async (message: Message) => {
      accepted = true;
      return message;
    });
    f.d.handleEvent({ type: "message.new", message: m });
    await flush();
    expect(historyIds(f.qc)).toEqual(applied ? [[2, 1]] : [[1]]);
    expect(f.chat().lastMessage?.id === m.id).toBe(applied);
    expect(f.deps.e2ee.open).toHaveBeenCalledTimes(when === "before" && !applied ? 0 : 1);
    expect(f.deps.outbox.acknowledge).not.toHaveBeenCalled();
  });

  it("refetches the list for a message of an unlisted chat", async () => {
    const f = dispatchFixture();
    const spy = vi.spyOn(f.qc, "invalidateQueries");
    f.d.handleEvent({ type: "message.new", message: msg(2, { doriId: "01900000-0000-7000-8000-0000000000d9" }) });
    await flush();
    expect(spy).toHaveBeenCalledWith({ queryKey: keys.chats });
  });

  it("drops a message whose opening fails", async () => {
    const f = dispatchFixture();
    f.deps.e2ee.open.mockRejectedValueOnce(new Error("keys"));
    f.d.handleEvent({ type: "message.new", message: msg(2) });
    await flush();
    expect(historyIds(f.qc)).toEqual([[1]]);
  });

  it("applies updates, deletions and reactions to history and summary", async () => {
    const f = dispatchFixture();
    f.d.handleEvent({ type: "message.updated", message: msg(1, { body: "правка" }) });
    await flush();
    expect(f.chat().lastMessage?.body).toBe("правка");
    f.d.handleEvent({ type: "reaction.updated", doriId: DORI, messageId: msg(1).id, reactions: [{ emoji: "👍", userIds: [PEER] }] });
    expect(f.qc.getQueryData<{ pages: HistoryPage[] }>(keys.messages(DORI))!.pages[0]!.items[0]!.reactions).toHaveLength(1);
    f.d.handleEvent({ type: "message.deleted", doriId: DORI, messageId: msg(1).id });
    const gone = f.qc.getQueryData<{ pages: HistoryPage[] }>(keys.messages(DORI))!.pages[0]!.items[0]!;
    expect([gone.body, gone.reactions, gone.attachments, gone.deletedAt === null]).toEqual([null, [], [], false]);
    expect(f.chat().lastMessage?.deletedAt).toBe(gone.deletedAt);
  });

  // The server wrote the answer on its way before the event; when it lands it must not take the
  // event's change back.
  it.each([
    { name: "a new message, the first page loading", loaded: [], older: false, event: { type: "message.new", message: msg(3) }, ids: [[3, 2, 1]], changed: null },
    { name: "a new message, an older page loading", loaded: [page([3, 2], msg(2).id)], older: true, event: { type: "message.new", message: msg(4) }, ids: [[4, 3, 2], [1]], changed: null },
    { name: "a reaction, the first page loading", loaded: [], older: false, event: { type: "reaction.updated", doriId: DORI, messageId: msg(2).id, reactions: [{ emoji: "🔥", userIds: [PEER] }] }, ids: [[2, 1]], changed: { n: 2, reactions: ["🔥"], deleted: false } },
    { name: "a deletion, an older page loading", loaded: [page([3, 2], msg(2).id)], older: true, event: { type: "message.deleted", doriId: DORI, messageId: msg(3).id }, ids: [[3, 2], [1]], changed: { n: 3, reactions: [], deleted: true } },
  ] satisfies { name: string; loaded: HistoryPage[]; older: boolean; event: ServerEvent; ids: number[][]; changed: { n: number; reactions: string[]; deleted: boolean } | null }[])(
    "keeps $name once the answer lands",
    async ({ loaded, older, event, ids, changed }) => {
      const f = dispatchFixture();
      f.qc.removeQueries({ queryKey: keys.messages(DORI) });
      if (loaded.length > 0) withHistory(f.qc, loaded);
      let land: (p: HistoryPage) => void = () => undefined;
      const observer = new InfiniteQueryObserver(f.qc, {
        queryKey: keys.messages(DORI),
        queryFn: () => new Promise<HistoryPage>((done) => (land = done)),
        initialPageParam: null as string | null,
        getNextPageParam: (p: HistoryPage) => p.nextCursor,
        staleTime: Infinity,
      });
      const stop = observer.subscribe(() => undefined);
      const fetching = older ? observer.fetchNextPage() : observer.refetch();
      f.d.handleEvent(event);
      await flush();
      land(older ? page([1]) : page([2, 1]));
      await fetching;
      await flush();
      stop();
      expect(historyIds(f.qc)).toEqual(ids);
      if (changed === null) return;
      const items = f.qc.getQueryData<CachedHistory>(keys.messages(DORI))!.pages.flatMap((p) => p.items);
      const target = items.find((m) => m.id === msg(changed.n).id)!;
      expect({ reactions: target.reactions.map((r) => r.emoji), deleted: target.deletedAt !== null }).toEqual({ reactions: changed.reactions, deleted: changed.deleted });
    },
  );

  it.each([
    { name: "own read of the last message clears unread", user: ME, readN: 3, unread: 0 },
    { name: "own read of an older message keeps unread", user: ME, readN: 2, unread: 4 },
    { name: "another user's read leaves the summary", user: PEER, readN: 3, unread: 4 },
  ])("receipt: $name", ({ user, readN, unread }) => {
    const f = dispatchFixture();
    f.qc.setQueryData<CachedChats>(keys.chats, { chats: [summary({ lastMessage: msg(3), unreadCount: 4, lastReadId: msg(1).id })] });
    f.qc.setQueryData<CachedReceipts>(keys.receipts(DORI), { receipts: [] });
    f.d.handleEvent({ type: "receipt", doriId: DORI, userId: user, lastDeliveredId: msg(3).id, lastReadId: msg(readN).id });
    expect(f.qc.getQueryData<CachedReceipts>(keys.receipts(DORI))?.receipts).toEqual([{ userId: user, lastDeliveredId: msg(3).id, lastReadId: msg(readN).id }]);
    expect(f.chat().unreadCount).toBe(unread);
    expect(f.chat().lastReadId).toBe(user === ME ? msg(readN).id : msg(1).id);
  });

  it("hands on typing, presence, config, calls, removal and revocation", async () => {
    const f = dispatchFixture({ active: DORI });
    f.d.handleEvent({ type: "typing", doriId: DORI, userId: PEER });
    f.d.handleEvent({ type: "presence", userId: PEER, online: true, lastSeenAt: null });
    f.d.handleEvent({ type: "call.ended", doriId: DORI, callId: PEER });
    f.d.handleEvent({ type: "session.revoked", sessionId: PEER });
    f.d.handleEvent({ type: "dori.removed", doriId: DORI });
    expect(f.deps.typing.setTyping).toHaveBeenCalledWith(DORI, PEER);
    expect(f.deps.typing.setPresence).toHaveBeenCalledWith([{ userId: PEER, online: true, lastSeenAt: null }]);
    expect(f.deps.handleCallEvent).toHaveBeenCalledTimes(1);
    expect(f.deps.signOutLocally).toHaveBeenCalledWith("session_revoked");
    expect(f.qc.getQueryData<CachedChats>(keys.chats)?.chats).toEqual([]);
    expect(f.deps.ui.closeDori).toHaveBeenCalledTimes(1);
  });
});

describe("markRead and notify", () => {
  it("debounces read marks into one frame and skips a chat already read", () => {
    const f = dispatchFixture();
    withHistory(f.qc, [page([2, 1])]);
    f.d.markRead(DORI);
    f.d.markRead(DORI);
    f.d.markRead(DORI);
    f.fire();
    expect(f.frames).toEqual([{ type: "read", doriId: DORI, messageId: msg(2).id }]);
    f.d.markRead(DORI);
    f.fire();
    expect(f.frames).toHaveLength(1);
    expect(READ_DEBOUNCE_MS).toBe(250);
  });

  it("marks by REST when offline and does nothing in incognito", () => {
    const offline = dispatchFixture({ online: false });
    withHistory(offline.qc, [page([2, 1])]);
    offline.d.markRead(DORI);
    offline.fire();
    expect(offline.deps.api.chats.read).toHaveBeenCalledWith(DORI, msg(2).id);
    const hidden = dispatchFixture({ settings: { incognito: true } });
    hidden.qc.setQueryData<CachedChats>(keys.chats, { chats: [summary({ lastMessage: msg(2), unreadCount: 3 })] });
    hidden.d.markRead(DORI);
    hidden.fire();
    expect(hidden.frames).toEqual([]);
    expect(hidden.chat().unreadCount).toBe(3);
  });

  it.each([
    { name: "preview cut to 160", settings: {}, message: msg(2, { body: "я".repeat(500) }), title: "Чат", body: "я".repeat(160), tone: 1 },
    { name: "preview off", settings: { messagePreview: false }, message: msg(2), title: "Чат", body: "Новое сообщение", tone: 1 },
    { name: "media", settings: {}, message: msg(2, { kind: "media" }), title: "Чат", body: "Вложение", tone: 1 },
    { name: "encrypted", settings: {}, message: msg(2, { kind: "encrypted", body: "тайна" }), title: "Чат", body: "Новое сообщение", tone: 1 },
    { name: "sound only", settings: { notifications: false }, message: msg(2), title: null, body: null, tone: 1 },
    { name: "empty title", settings: {}, message: msg(2), title: "vexo chat", body: "m2", tone: 1, chatTitle: "" },
    { name: "muted", settings: {}, message: msg(2), title: null, body: null, tone: 0, muted: "2999-01-01T00:00:00Z" },
    { name: "mute passed", settings: {}, message: msg(2), title: "Чат", body: "m2", tone: 1, muted: "2000-01-01T00:00:00Z" },
  ])("notify: $name", ({ settings, message, title, body, tone, chatTitle, muted }) => {
    const f = dispatchFixture({ settings });
    f.qc.setQueryData<CachedChats>(keys.chats, { chats: [summary({ title: chatTitle ?? "Чат", mutedUntil: muted ?? null })] });
    f.d.notify(message);
    expect(f.deps.playTone).toHaveBeenCalledTimes(tone);
    expect(f.deps.showNotification.mock.calls).toEqual(title === null ? [] : [[title, body]]);
  });
});

describe("resync", () => {
  it("reads the active chat forward from its newest message in pages of 100", async () => {
    const f = dispatchFixture({ active: DORI });
    f.deps.api.chats.history
      .mockResolvedValueOnce({ items: [msg(2), msg(3)], nextCursor: msg(3).id })
      .mockResolvedValueOnce({ items: [msg(4)], nextCursor: null });
    await f.d.resync();
    const forward = f.deps.api.chats.history.mock.calls.filter(([, query]) => "after" in query);
    expect(forward).toEqual([
      [DORI, { after: msg(1).id, limit: 100 }],
      [DORI, { after: msg(3).id, limit: 100 }],
    ]);
    expect(historyIds(f.qc)).toEqual([[4, 3, 2, 1]]);
  });

  it.each([
    { name: "every page loaded", released: [] },
    { name: "a page far from the view released", released: [msg(4).id] },
  ])("re-reads every loaded page of the active chat for what changed while offline: $name", async ({ released }) => {
    const f = dispatchFixture({ active: DORI });
    withHistory(f.qc, [page([5, 4], msg(4).id), page([3, 2], msg(2).id), page([1])]);
    releasePages(f.qc, DORI, new Set(released));
    const gone = msg(5, { body: null, deletedAt: "2024-05-01T10:00:00Z", reactions: [] });
    const edited = msg(3, { body: "исправлено", editedAt: "2024-05-01T10:00:00Z" });
    const liked = msg(1, { reactions: [{ emoji: "👍", userIds: [PEER] }, { emoji: "🔥", userIds: [ME] }] });
    f.deps.api.chats.history.mockImplementation(async (_id, query) => {
      if ("after" in query) return { items: [], nextCursor: null };
      if (query.before === undefined) return { items: [gone, msg(4)], nextCursor: msg(4).id };
      if (query.before === msg(4).id) return { items: [edited, msg(2)], nextCursor: msg(2).id };
      return { items: [liked], nextCursor: null };
    });
    await f.d.resync();
    expect(f.deps.api.chats.history.mock.calls.filter(([, query]) => !("after" in query))).toEqual([
      [DORI, { limit: 50 }],
      [DORI, { before: msg(4).id, limit: 50 }],
      [DORI, { before: msg(2).id, limit: 50 }],
    ]);
    const items = f.qc.getQueryData<CachedHistory>(keys.messages(DORI))!.pages.flatMap((p) => p.items);
    expect(items.map((m) => [m.body, m.deletedAt !== null, m.reactions.length])).toEqual([
      [null, true, 0],
      ["m4", false, 1],
      ["исправлено", false, 1],
      ["m2", false, 1],
      ["m1", false, 2],
    ]);
    // Unchanged messages keep their objects, so their rows are not drawn again.
    expect(items[1]).toBe(f.qc.getQueryData<CachedHistory>(keys.messages(DORI))!.pages[0]!.items[1]);
  });

  it("re-reads a newest page grown past a server page down to its oldest message", async () => {
    const f = dispatchFixture({ active: DORI });
    const grown = Array.from({ length: 120 }, (_, i) => 130 - i);
    withHistory(f.qc, [page(grown, msg(11).id), page([10, 9])]);
    const server = [...grown, 10, 9].map((n) => (n === 12 ? msg(12, { body: "исправлено" }) : msg(n)));
    f.deps.api.chats.history.mockImplementation(async (_id, query) => {
      if ("after" in query) return { items: [], nextCursor: null };
      const from = query.before === undefined ? 0 : server.findIndex((m) => m.id < query.before!);
      const items = server.slice(from, from + query.limit!);
      return { items, nextCursor: items.length === query.limit ? items[items.length - 1]!.id : null };
    });
    await f.d.resync();
    expect(f.deps.api.chats.history.mock.calls.filter(([, query]) => !("after" in query))).toEqual([
      [DORI, { limit: 50 }],
      [DORI, { before: msg(81).id, limit: 50 }],
      [DORI, { before: msg(31).id, limit: 50 }],
      [DORI, { before: msg(11).id, limit: 50 }],
    ]);
    expect(f.qc.getQueryData<CachedHistory>(keys.messages(DORI))!.pages[0]!.items.find((m) => m.id === msg(12).id)?.body).toBe("исправлено");
  });

  it("keeps an event's version of a message that changed while its page was being re-read", async () => {
    const f = dispatchFixture({ active: DORI });
    let answer: (page: HistoryPage) => void = () => undefined;
    f.deps.api.chats.history.mockImplementation((_id, query) =>
      "after" in query ? Promise.resolve({ items: [], nextCursor: null }) : new Promise<HistoryPage>((resolve) => (answer = resolve)),
    );
    const done = f.d.resync();
    await vi.waitFor(() => expect(f.deps.api.chats.history).toHaveBeenCalledTimes(2));
    const now = [{ emoji: "🔥", userIds: [PEER] }];
    f.d.handleEvent({ type: "reaction.updated", doriId: DORI, messageId: msg(1).id, reactions: now });
    answer({ items: [msg(1, { reactions: [] })], nextCursor: null });
    await done;
    expect(f.qc.getQueryData<CachedHistory>(keys.messages(DORI))!.pages[0]!.items[0]!.reactions).toEqual(now);
  });

  it("marks the other chats' histories and all receipts for a fresh read, the open history not", async () => {
    const f = dispatchFixture({ active: DORI });
    const other = "01900000-0000-7000-8000-0000000000ff";
    withHistory(f.qc, [page([9])], other);
    f.qc.setQueryData<CachedReceipts>(keys.receipts(DORI), { receipts: [] });
    await f.d.resync();
    expect(f.qc.getQueryState(keys.messages(other))?.isInvalidated).toBe(true);
    expect(f.qc.getQueryState(keys.messages(DORI))?.isInvalidated).toBe(false);
    expect(f.qc.getQueryState(keys.receipts(DORI))?.isInvalidated).toBe(true);
  });

  it("stops quietly on a failed page and does nothing without an active history", async () => {
    const f = dispatchFixture({ active: DORI });
    f.deps.api.chats.history.mockRejectedValueOnce(new Error("down"));
    await f.d.resync();
    expect(historyIds(f.qc)).toEqual([[1]]);
    const idle = dispatchFixture({ active: null });
    await idle.d.resync();
    expect(idle.deps.api.chats.history).not.toHaveBeenCalled();
  });
});
