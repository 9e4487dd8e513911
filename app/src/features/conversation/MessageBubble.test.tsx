import type { Message } from "@vexo/shared";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ME, PEER, msg } from "@/cache/cache-fixture";
import { useUi } from "@/stores/ui";
import { BubbleEnvProvider, type BubbleEnv } from "./bubble-env";
import type { BubbleProps } from "./bubble-model";
import { MessageBubble } from "./MessageBubble";

afterEach(() => {
  cleanup();
  useUi.getState().reset();
});

function draw(message: Message, over: Partial<BubbleProps> = {}, env: Partial<BubbleEnv> = {}) {
  const actions = {
    onReply: vi.fn(),
    onEdit: vi.fn(),
    onDelete: vi.fn(),
    onForward: vi.fn(),
    onReact: vi.fn(),
    onJump: vi.fn(),
  };
  const openUrl = vi.fn();
  const value: BubbleEnv = { reader: { canRead: () => true, fileSecret: () => undefined }, openUrl, ...env };
  const props: BubbleProps = {
    message,
    mine: false,
    meId: ME,
    showName: false,
    showAvatar: false,
    avatarSlot: false,
    tail: true,
    canDelete: true,
    ...actions,
    ...over,
  };
  const tree = (drawn: BubbleProps) => (
    <BubbleEnvProvider value={value}>
      <MessageBubble {...drawn} />
    </BubbleEnvProvider>
  );
  const view = render(tree(props));
  /** Draws the same message again with other props, as its list does when it changes. */
  const redraw = (next: Partial<BubbleProps>) => view.rerender(tree({ ...props, ...next }));
  return { ...view, actions, openUrl, redraw, row: () => document.getElementById(`msg-${message.id}`)! };
}

const plain = (body: string, over: Partial<Message> = {}) => msg(1, { body, replyTo: null, forwardedFrom: null, attachments: [], reactions: [], ...over });

describe("the message text", () => {
  it("is text, never markup, and copies whole: its line breaks and links are kept in order", () => {
    const body = "<b>жирный</b> & <img src=x onerror=alert(1)>\nвторая строка https://example.org/путь?a=1 конец";
    const { row } = draw(plain(body));
    expect(row().querySelector("b, img")).toBeNull();
    const text = row().querySelector("[data-selectable] [data-text]")!;
    expect(text.textContent).toBe(body);
    expect(text.querySelector("a")?.getAttribute("href")).toBe("https://example.org/путь?a=1");
  });

  it("opens a channel link inside the application and any other link through the system", () => {
    const { openUrl } = draw(plain("канал https://vexo.example/c/news_room и сайт https://example.org/x"));
    const [channel, site] = screen.getAllByRole("link");
    const first = fireEvent.click(channel!);
    expect(first).toBe(false); // the page's own navigation was cancelled
    expect(useUi.getState().preview).toEqual({ kind: "username", value: "news_room" });
    expect(openUrl).not.toHaveBeenCalled();
    fireEvent.click(site!);
    expect(openUrl).toHaveBeenCalledWith("https://example.org/x");
  });

  it("shows a deleted message in italics, with none of its files, reactions, signature or edit mark", () => {
    const gone = plain("", {
      body: null,
      deletedAt: "2024-05-01T10:00:00Z",
      editedAt: "2024-05-01T09:00:00Z",
      reactions: [{ emoji: "👍", userIds: [PEER] }],
      attachments: msg(1).attachments,
    });
    const { row } = draw(gone, { signature: "Анна" });
    expect(screen.getByText("Сообщение удалено").closest("[data-selectable]")?.className).toContain("italic");
    expect(row().textContent).not.toMatch(/Анна|изм\.|👍/);
    expect(row().querySelector("li")).toBeNull();
    expect(screen.queryByRole("button", { name: "Действия с сообщением" })).toBeNull();
    fireEvent.contextMenu(row().querySelector("[data-bubble]")!);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows the unreadable text for an encrypted message this device could not open", () => {
    draw(plain("", { kind: "encrypted", body: null }), {}, { reader: { canRead: () => false, fileSecret: () => undefined } });
    expect(screen.getByText("Не удалось расшифровать на этом устройстве")).toBeTruthy();
  });
});

describe("the bubble's state", () => {
  it.each([
    { status: "pending", name: "отправляется" },
    { status: "failed", name: "не отправлено" },
    { status: "sent", name: "отправлено" },
    { status: "delivered", name: "доставлено" },
    { status: "read", name: "прочитано" },
  ] as const)("an own $status message shows “$name”", ({ status, name }) => {
    draw(plain("моё", { senderId: ME }), { mine: true, status });
    expect(screen.getByRole("img", { name })).toBeTruthy();
  });

  it("offers a failed outbox row a retry and no menu, also in a channel where it is not drawn as own", () => {
    const onRetry = vi.fn();
    const { row } = draw(plain("пост"), { mine: false, status: "failed", onRetry });
    expect(screen.getByRole("img", { name: "не отправлено" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Не отправлено — повторить" }));
    expect(onRetry).toHaveBeenCalledOnce();
    expect(screen.queryByRole("button", { name: "Действия с сообщением" })).toBeNull();
    fireEvent.contextMenu(row().querySelector("[data-bubble]")!);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("changes its state icon in place, as attributes of one element the style sheet draws for every state", () => {
    const message = plain("моё", { senderId: ME });
    const { redraw } = draw(message, { mine: true, status: "pending" });
    const icon = screen.getByRole("img", { name: "отправляется" });
    const sheet = readFileSync(join(import.meta.dirname, "../../styles/status-icons.css"), "utf8");
    const pictured = (status: string) => sheet.includes(`.status-icon[data-status="${status}"] {\n    --status-picture: url("data:image/svg+xml,<svg `);
    expect(pictured("pending")).toBe(true);
    for (const [status, name] of [["sent", "отправлено"], ["delivered", "доставлено"], ["read", "прочитано"], ["failed", "не отправлено"]] as const) {
      redraw({ status });
      // The same element, still without a picture of its own: nothing is put into the row.
      expect(screen.getByRole("img", { name })).toBe(icon);
      expect(icon.childElementCount).toBe(0);
      expect(icon.dataset.status).toBe(status);
      expect(pictured(status), `a picture for ${status}`).toBe(true);
    }
  });

  it("holds a queued message's actions, out of reach, in the element they take once the server has it", () => {
    const message = plain("моё", { senderId: ME });
    const { redraw, row } = draw(message, { mine: true, status: "pending" });
    const held = row().querySelector("[inert]");
    expect(held?.getAttribute("aria-hidden")).toBe("true");
    expect(screen.queryByRole("button", { name: "Действия с сообщением" })).toBeNull();
    redraw({ status: "sent" });
    const menu = screen.getByRole("button", { name: "Действия с сообщением" });
    expect(menu.parentElement).toBe(held);
    expect(held?.hasAttribute("inert")).toBe(false);
    expect(held?.hasAttribute("aria-hidden")).toBe(false);
  });

  it("shows no delivery state on someone else's message", () => {
    draw(plain("чужое"), { status: "read" });
    expect(screen.queryByRole("img", { name: "прочитано" })).toBeNull();
  });
});

describe("reactions", () => {
  it("toggles a chip by whether the user's reaction is among it, even with reactions switched off", () => {
    const { actions } = draw(
      plain("x", { reactions: [{ emoji: "👍", userIds: [ME, PEER] }, { emoji: "🔥", userIds: [PEER] }] }),
      { reactionsEnabled: false },
    );
    const mine = screen.getByRole("button", { name: "👍 2" });
    expect(mine.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(mine);
    fireEvent.click(screen.getByRole("button", { name: "🔥 1" }));
    expect(actions.onReact.mock.calls).toEqual([
      ["👍", false],
      ["🔥", true],
    ]);
  });
});

it("jumps to the replied message from its quote, naming a deleted one as deleted", () => {
  const reply = { id: msg(0).id, senderId: PEER, body: null, kind: "text" as const, deleted: true };
  const { actions } = draw(plain("ответ", { replyTo: reply }), { replyName: "Пётр" });
  const quote = screen.getByRole("button", { name: /Пётр/ });
  expect(quote.textContent).toBe("ПётрСообщение удалено");
  fireEvent.click(quote);
  expect(actions.onJump).toHaveBeenCalledWith(msg(0).id);
});

it("opens its menu on a right click, with the quick reactions first", () => {
  const { row, actions } = draw(plain("текст", { reactions: [{ emoji: "😂", userIds: [ME] }] }), { mine: true });
  fireEvent.contextMenu(row().querySelector("[data-bubble]")!);
  const menu = screen.getByRole("menu");
  const names = [...menu.querySelectorAll("[role^=menuitem]")].map((el) => el.getAttribute("aria-label") ?? el.textContent?.trim());
  expect(names).toEqual([
    "Реакция 👍",
    "Реакция ❤️",
    "Реакция 😂",
    "Реакция 😮",
    "Реакция 😢",
    "Реакция 🔥",
    "Ответить",
    "Копировать текст",
    "Переслать",
    "Изменить",
    "Удалить",
  ]);
  expect(screen.getByRole("menuitemcheckbox", { name: "Реакция 😂" }).getAttribute("aria-checked")).toBe("true");
  fireEvent.click(screen.getByRole("menuitemcheckbox", { name: "Реакция 😂" }));
  expect(actions.onReact).toHaveBeenCalledWith("😂", false);
});

describe("the hover actions", () => {
  const menuButton = () => screen.getByRole("button", { name: "Действия с сообщением" });

  it("stand in as plain buttons until the row is pointed at, then open the same menu above the bubble", () => {
    const { row, actions } = draw(plain("текст"), { mine: true });
    expect(menuButton().hasAttribute("data-state")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Ответить" }));
    expect(actions.onReply).toHaveBeenCalledOnce();

    fireEvent.pointerEnter(row());
    const trigger = menuButton();
    expect(trigger.getAttribute("aria-haspopup")).toBe("menu");
    fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
    expect(screen.getByRole("menu").textContent).toContain("Изменить");
  });

  it.each([
    { how: "a key", open: (button: HTMLElement) => fireEvent.keyDown(button, { key: "Enter" }) },
    { how: "a press", open: (button: HTMLElement) => fireEvent.pointerDown(button, { button: 0, pointerType: "mouse" }) },
  ])("open the menu from a stand-in reached without the pointer, by $how", ({ open }) => {
    const { actions } = draw(plain("текст"));
    open(menuButton());
    fireEvent.click(screen.getByRole("menuitem", { name: "Ответить" }));
    expect(actions.onReply).toHaveBeenCalledOnce();
  });

  it("hand the focus from a stand-in to the real button that replaces it", () => {
    const { row } = draw(plain("текст"));
    const standIn = menuButton();
    act(() => standIn.focus());
    const real = menuButton();
    expect(real).not.toBe(standIn);
    expect(row().contains(real)).toBe(true);
    expect(document.activeElement).toBe(real);
  });
});
