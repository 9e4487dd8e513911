import type { DoriSummary } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keys } from "@/cache";
import { ME, PEER, msg, summary } from "@/cache/cache-fixture";
import { ApiError } from "@/lib/api-error";
import { MUTE_FOREVER } from "@/lib/dori-actions";
import { TYPING_TTL_MS, useRealtime } from "@/stores/realtime";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { renderScreen, resetScreens, setUpScreens, toastTexts } from "./screen-fixture";
import { Sidebar } from "./Sidebar";

afterEach(resetScreens);

const chatId = (n: number) => `01900000-0000-7000-8000-0000000001${String(n).padStart(2, "0")}`;
const group = (n: number, over: Partial<DoriSummary> = {}) =>
  summary({ id: chatId(n), type: "group", title: `Группа ${n}`, peer: null, isE2ee: false, unreadCount: 0, markedUnread: false, pinnedAt: null, mutedUntil: null, lastMessage: null, ...over });
const row = (id: string) => document.querySelector<HTMLElement>(`[data-chat-id="${id}"]`)!;
const part = (id: string, name: string) => row(id).querySelector(`[data-part="${name}"]`);

describe("a chat row", () => {
  it.each([
    { name: "pinned, marked unread, nothing unread: pin and dot", over: { pinnedAt: "2024-05-01T10:00:00Z", markedUnread: true }, pin: true, dot: true, badge: null },
    { name: "pinned with 3 unread: the badge, no pin", over: { pinnedAt: "2024-05-01T10:00:00Z", markedUnread: true, unreadCount: 3 }, pin: false, dot: false, badge: "3" },
    { name: "nothing to say", over: {}, pin: false, dot: false, badge: null },
    { name: "1000 unread", over: { unreadCount: 1000 }, pin: false, dot: false, badge: "999+" },
  ])("$name", ({ over, pin, dot, badge }) => {
    const { queryClient } = setUpScreens([group(1, over)]);
    renderScreen(queryClient, <Sidebar />);
    const id = chatId(1);
    expect(part(id, "pin") !== null).toBe(pin);
    expect(within(row(id)).queryByRole("img", { name: "помечен как непрочитанный" }) !== null).toBe(dot);
    expect(row(id).querySelector(".tabular-nums.rounded-full")?.textContent ?? null).toBe(badge);
  });

  it("shows muted chats with a bell and a grey count, and an own last message as «Вы: …»", () => {
    const last = msg(5, { senderId: ME, body: "до встречи", attachments: [], createdAt: new Date().toISOString() });
    const { queryClient } = setUpScreens([group(1, { mutedUntil: MUTE_FOREVER, unreadCount: 2, lastMessage: last, lastMessageAt: last.createdAt })]);
    renderScreen(queryClient, <Sidebar />);
    const id = chatId(1);
    expect(within(row(id)).getByLabelText("Без звука")).toBeTruthy();
    expect(row(id).querySelector(".tabular-nums.rounded-full")?.className).toContain("bg-surface-3");
    expect(part(id, "preview")?.textContent).toBe("Вы: до встречи");
    expect(part(id, "time")?.textContent).toMatch(/^\d\d:\d\d$/);
    expect(part(id, "time")?.className).toContain("text-accent");
  });

  it("says «печатает…» while someone else types, and not for the account's own typing", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      const { queryClient } = setUpScreens([group(1, { lastMessage: msg(1, { body: "привет", attachments: [] }) })]);
      renderScreen(queryClient, <Sidebar />);
      const id = chatId(1);
      act(() => useRealtime.getState().setTyping(id, ME));
      expect(part(id, "preview")?.textContent).toBe("привет");
      act(() => useRealtime.getState().setTyping(id, PEER));
      expect(part(id, "preview")?.textContent).toBe("печатает…");
      vi.advanceTimersByTime(TYPING_TTL_MS + 1);
      act(() => useRealtime.getState().pruneTyping());
      expect(part(id, "preview")?.textContent).toBe("привет");
    } finally {
      vi.useRealTimers();
    }
  });

  it("moves the focus with the arrow keys, clamped at both ends", () => {
    const { queryClient } = setUpScreens([group(1), group(2), group(3)]);
    renderScreen(queryClient, <Sidebar />);
    const list = screen.getByRole("list", { name: "Список чатов" });
    const focused = () => (document.activeElement as HTMLElement).dataset.chatId;
    row(chatId(2)).focus();
    fireEvent.keyDown(list, { key: "ArrowUp" });
    expect(focused()).toBe(chatId(1));
    fireEvent.keyDown(list, { key: "ArrowUp" });
    expect(focused()).toBe(chatId(1));
    for (let i = 0; i < 4; i++) fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(focused()).toBe(chatId(3));
  });
});

describe("the filter and the empty list", () => {
  it("offers a new chat when a filter finds none, and says the archive is empty", () => {
    const { queryClient } = setUpScreens([group(1), group(2, { archivedAt: "2024-05-01T10:00:00Z" })]);
    renderScreen(queryClient, <Sidebar />);
    fireEvent.click(screen.getByRole("radio", { name: "Каналы" }));
    expect(screen.getByText("Пока нет чатов")).toBeTruthy();
    fireEvent.click(screen.getByText("Начать новый чат"));
    expect(useUi.getState()).toMatchObject({ newDoriOpen: true, newDoriMode: "direct" });
    fireEvent.click(screen.getByRole("radio", { name: "Архив" }));
    expect(row(chatId(2))).toBeTruthy();
    expect(document.querySelectorAll("[data-chat-id]")).toHaveLength(1);
  });

  it("lets a chat the filter leaves out fade where it was, out of the arrow keys' way, then go", async () => {
    const { queryClient } = setUpScreens([group(1), summary({ id: chatId(2), type: "direct", title: "Вера", archivedAt: null }), group(3)]);
    renderScreen(queryClient, <Sidebar />);
    fireEvent.click(screen.getByRole("radio", { name: "Группы" }));
    expect(row(chatId(2)).closest("li")?.hasAttribute("data-leaving")).toBe(true);
    expect(row(chatId(2)).hasAttribute("data-row")).toBe(false);
    const list = screen.getByRole("list", { name: "Список чатов" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    fireEvent.keyDown(list, { key: "ArrowDown" });
    expect(document.activeElement).toBe(row(chatId(3)));
    await waitFor(() => expect(document.querySelector(`[data-chat-id="${chatId(2)}"]`)).toBeNull());
    expect(document.querySelector("[data-leaving]")).toBeNull();
  });

  it("lets a chat new to the list rise in when it comes, and no row drawn again or scrolled to", async () => {
    // jsdom has no animations: the rows' own calls are recorded by the chat each row shows.
    const risen: string[] = [];
    const animate = vi.fn(function (this: HTMLElement) {
      risen.push(this.querySelector("[data-chat-id]")?.getAttribute("data-chat-id") ?? "");
      return new EventTarget() as Animation;
    });
    Object.defineProperty(HTMLElement.prototype, "animate", { value: animate, configurable: true });
    try {
      const chats = Array.from({ length: 40 }, (_, i) => group(i + 1));
      const { queryClient } = setUpScreens(chats);
      renderScreen(queryClient, <Sidebar />);
      const list = screen.getByRole("list", { name: "Список чатов" });
      // The cache tells its observers on a later turn, and a change that follows another closely
      // is drawn when the list's spell of drawing ends.
      const put = async (next: DoriSummary[]) => {
        await act(async () => {
          queryClient.setQueryData(keys.chats, { chats: next });
          await new Promise((done) => setTimeout(done, 0));
        });
        await waitFor(() => expect(list.dataset.count).toBe(String(next.length)));
      };
      expect(risen).toEqual([]);
      await put([group(99), ...chats]);
      expect(risen).toEqual([chatId(99)]);
      // A chat that comes below the drawn rows, a row drawn again, then the scroll that brings
      // the new chat and others in.
      await put([group(99), ...chats, group(98)]);
      act(() => useUi.getState().openDori(chatId(1)));
      const scroller = document.querySelector<HTMLElement>('[data-part="scroller"]')!;
      const top = 30 * 72;
      Object.defineProperty(scroller, "scrollTop", { value: top, configurable: true });
      vi.spyOn(list, "getBoundingClientRect").mockReturnValue(new DOMRect(0, -top, 300, 42 * 72));
      act(() => void fireEvent.scroll(scroller));
      expect(row(chatId(98))).toBeTruthy();
      expect(row(chatId(99))).toBeNull();
      expect(risen).toEqual([chatId(99)]);
    } finally {
      delete (HTMLElement.prototype as Partial<HTMLElement>).animate;
    }
  });

  it("shows nothing of the list for a search that matches no chat, and Escape empties the search", () => {
    const { queryClient } = setUpScreens([group(1)]);
    renderScreen(queryClient, <Sidebar />);
    const field = screen.getByRole("textbox", { name: "Поиск по чатам" });
    fireEvent.change(field, { target: { value: "z" } });
    expect(useUi.getState().search).toBe("z");
    expect(screen.queryByRole("list", { name: "Список чатов" })).toBeNull();
    expect(screen.queryByText("Пока нет чатов")).toBeNull();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(useUi.getState().search).toBe("");
  });

  it("focuses the search on Ctrl+K and Cmd+K from anywhere", () => {
    const { queryClient } = setUpScreens([group(1)]);
    renderScreen(queryClient, <Sidebar />);
    for (const chord of [{ ctrlKey: true, key: "k" }, { metaKey: true, key: "K" }]) {
      (document.activeElement as HTMLElement | null)?.blur();
      const event = new KeyboardEvent("keydown", { ...chord, bubbles: true, cancelable: true });
      window.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
      expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Поиск по чатам" }));
    }
  });
});

describe("the context menu", () => {
  const openMenu = (id: string) => fireEvent.contextMenu(row(id));

  it.each([
    { name: "marked, nothing unread: only the mark goes", over: { markedUnread: true }, body: { markedUnread: false }, reads: false },
    { name: "2 unread: the mark and a read marker", over: { unreadCount: 2 }, body: { markedUnread: false }, reads: true },
  ])("«Пометить как прочитанный», $name", async ({ over, body, reads }) => {
    const { queryClient, services } = setUpScreens([group(1, over)]);
    const updateMine = vi.spyOn(services.api.chats, "updateMine").mockImplementation(async () => ({ ...group(1), ...body }));
    renderScreen(queryClient, <Sidebar />);
    openMenu(chatId(1));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Пометить как прочитанный" }));
    await waitFor(() => expect(updateMine).toHaveBeenCalledWith(chatId(1), body));
    expect(services.markRead).toHaveBeenCalledTimes(reads ? 1 : 0);
  });

  it.each([
    { over: {}, item: "Закрепить", body: { pinned: true } },
    { over: { pinnedAt: "2024-05-01T10:00:00Z" }, item: "Открепить", body: { pinned: false } },
    { over: {}, item: "Пометить как непрочитанный", body: { markedUnread: true } },
    { over: {}, item: "Без звука", body: { mutedUntil: MUTE_FOREVER } },
    { over: { mutedUntil: MUTE_FOREVER }, item: "Включить уведомления", body: { mutedUntil: null } },
    { over: {}, item: "В архив", body: { archived: true } },
    { over: { archivedAt: "2024-05-01T10:00:00Z" }, item: "Вернуть из архива", body: { archived: false } },
  ])("«$item» sends $body", async ({ over, item, body }) => {
    useUi.getState().setFilter(over.archivedAt ? "archived" : "all");
    const { queryClient, services } = setUpScreens([group(1, over)]);
    const updateMine = vi.spyOn(services.api.chats, "updateMine").mockImplementation(async () => group(1, over));
    renderScreen(queryClient, <Sidebar />);
    openMenu(chatId(1));
    const items = (await screen.findAllByRole("menuitem")).map((el) => el.textContent);
    expect(items).toHaveLength(4);
    fireEvent.click(screen.getByRole("menuitem", { name: item }));
    await waitFor(() => expect(updateMine).toHaveBeenCalledWith(chatId(1), body));
  });

  it("opens on a long press of a finger as on a right click, on the row it was asked on", async () => {
    const { queryClient } = setUpScreens([group(1), group(2, { pinnedAt: "2024-05-01T10:00:00Z" })]);
    renderScreen(queryClient, <Sidebar />);
    // A finger comes over the row, then holds it down.
    fireEvent.pointerOver(row(chatId(2)), { pointerType: "touch" });
    fireEvent.pointerDown(row(chatId(2)), { pointerType: "touch", clientX: 40, clientY: 90 });
    expect(await screen.findByRole("menuitem", { name: "Открепить" }, { timeout: 2000 })).toBeTruthy();
    expect(screen.queryByRole("menuitem", { name: "Закрепить" })).toBeNull();
    // The row took its menu in place: the same chat, still the one row of its id.
    expect(document.querySelectorAll(`[data-chat-id="${chatId(2)}"]`)).toHaveLength(1);
  });

  it("puts a refused pin back and says why", async () => {
    const { queryClient, services } = setUpScreens([group(1), group(2)]);
    vi.spyOn(services.api.chats, "updateMine").mockRejectedValue(new ApiError({ status: 400, code: "pin_limit", message: "" }));
    renderScreen(queryClient, <Sidebar />);
    openMenu(chatId(2));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Закрепить" }));
    await waitFor(() => expect(toastTexts()).toEqual(["Можно закрепить не больше 15 чатов"]));
    expect(part(chatId(2), "pin")).toBeNull();
  });
});

describe("searching", () => {
  const channel = { ...fixtures.doriPreview, id: chatId(9), type: "channel" as const, title: "Новости", username: null, memberCount: 21, isMember: false };

  it("shows a failed channel search as a failure and finds the channels on retry", async () => {
    const { queryClient, services } = setUpScreens([group(1)]);
    const search = vi
      .spyOn(services.api.channels, "search")
      .mockRejectedValueOnce(new ApiError({ status: 0, code: "network", message: "refused" }))
      .mockResolvedValue({ channels: [channel] });
    vi.spyOn(services.api, "search").mockResolvedValue({ messages: [] });
    renderScreen(queryClient, <Sidebar />);
    fireEvent.change(screen.getByRole("textbox", { name: "Поиск по чатам" }), { target: { value: "  нов " } });
    const section = await screen.findByRole("region", { name: "Публичные каналы" }, { timeout: 2000 });
    expect(within(section).getByRole("alert").textContent).toContain("Нет соединения с сервером");
    fireEvent.click(within(section).getByRole("button", { name: "Повторить" }));
    // A channel without a link name shows its count alone: no "@" in front of nothing.
    expect(await within(section).findByText("21 подписчик")).toBeTruthy();
    expect(search.mock.calls).toEqual([["нов"], ["нов"]]);
    fireEvent.click(within(section).getByText("Новости"));
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "" });
  });

  it("shows a message found both here and on the server once, as the local one, and the server's failure with it", async () => {
    const { queryClient, services } = setUpScreens([group(1, { title: "Команда" })]);
    vi.spyOn(services.api.channels, "search").mockResolvedValue({ channels: [] });
    const server = vi.spyOn(services.api, "search").mockResolvedValue({
      messages: [
        { message: msg(7, { doriId: chatId(1), body: "план встречи", createdAt: "2024-05-01T10:00:00Z" }), doriTitle: "Команда" },
        { message: msg(8, { doriId: chatId(1), body: "встреча в 5", createdAt: "2024-05-01T10:00:00.5Z" }), doriTitle: "Команда" },
      ],
    });
    vi.spyOn(services.e2ee, "searchLocal").mockResolvedValue([
      { id: msg(7).id, doriId: chatId(1), body: "план встречи (открыт здесь)", createdAt: "2024-05-01T10:00:00Z" },
    ]);
    renderScreen(queryClient, <Sidebar />);
    fireEvent.change(screen.getByRole("textbox", { name: "Поиск по чатам" }), { target: { value: "встреч" } });
    const section = await screen.findByRole("region", { name: "Найденные сообщения" }, { timeout: 2000 });
    await waitFor(() => expect(section.querySelectorAll("[data-hit]")).toHaveLength(2));
    const hits = [...section.querySelectorAll<HTMLElement>("[data-hit]")];
    expect(hits.map((h) => h.dataset.hit)).toEqual([msg(8).id, msg(7).id]);
    expect(within(hits[1]!).getByLabelText("Сквозное шифрование")).toBeTruthy();
    expect(hits[1]!.querySelector("mark")?.textContent).toBe("встреч");
    fireEvent.click(hits[0]!);
    expect(useUi.getState().jump).toEqual({ doriId: chatId(1), messageId: msg(8).id });

    server.mockRejectedValue(new ApiError({ status: 500, code: "internal", message: "" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Поиск по чатам" }), { target: { value: "план" } });
    await waitFor(() => expect(within(section).getByRole("alert").textContent).toContain("Что-то пошло не так"), { timeout: 2000 });
    expect(within(section).queryByText("Ничего не найдено")).toBeNull();
    expect(section.querySelectorAll("[data-hit]")).toHaveLength(1);
  });

  it("sends nothing for one character, counting an at sign only for messages", async () => {
    const { queryClient, services } = setUpScreens([group(1)]);
    const channels = vi.spyOn(services.api.channels, "search").mockResolvedValue({ channels: [] });
    const messages = vi.spyOn(services.api, "search").mockResolvedValue({ messages: [] });
    renderScreen(queryClient, <Sidebar />);
    const field = screen.getByRole("textbox", { name: "Поиск по чатам" });
    fireEvent.change(field, { target: { value: "г" } });
    await new Promise((done) => setTimeout(done, 400));
    expect(channels).not.toHaveBeenCalled();
    expect(messages).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "@г" } });
    await waitFor(() => expect(messages).toHaveBeenCalledWith("@г"), { timeout: 2000 });
    expect(await screen.findByText("Ничего не найдено")).toBeTruthy();
    expect(channels).not.toHaveBeenCalled();
  });
});

describe("the rail and incognito", () => {
  it("lists every chat but the archived ones in the rail, with a count of at least one for a marked chat", () => {
    useSettings.setState({ sidebarCollapsed: true });
    useUi.getState().setFilter("channel");
    const { queryClient } = setUpScreens([group(1, { markedUnread: true }), group(2, { archivedAt: "2024-05-01T10:00:00Z" }), group(3, { unreadCount: 4 })]);
    renderScreen(queryClient, <Sidebar collapsible />);
    const rail = screen.getByRole("list", { name: "Список чатов" });
    expect(within(rail).getAllByRole("button").map((b) => [b.getAttribute("aria-label"), b.querySelector(".tabular-nums")?.textContent])).toEqual([
      ["Группа 1", "1"],
      ["Группа 3", "4"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Развернуть панель" }));
    expect(useSettings.getState().sidebarCollapsed).toBe(false);
    expect(screen.getByRole("textbox", { name: "Поиск по чатам" })).toBeTruthy();
  });

  it("says what incognito does, and marks the open chat read when it is switched off", () => {
    const { queryClient, services } = setUpScreens([group(1)]);
    useUi.getState().openDori(chatId(1));
    renderScreen(queryClient, <Sidebar />);
    fireEvent.click(screen.getByRole("button", { name: "Инкогнито" }));
    expect(useSettings.getState().incognito).toBe(true);
    expect(services.markRead).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Инкогнито включено: прочтение не отмечается" }));
    expect(useSettings.getState().incognito).toBe(false);
    expect(services.markRead).toHaveBeenCalledWith(chatId(1));
    expect(toastTexts()).toEqual([
      "Инкогнито: вы читаете, собеседники не видят отметку «прочитано»",
      "Инкогнито выключено — сообщения снова отмечаются прочитанными",
    ]);
  });
});
