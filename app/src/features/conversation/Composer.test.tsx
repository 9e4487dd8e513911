import { ATTACHMENT_MAX_BYTES, type DoriDetails, type Me } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keys } from "@/cache";
import { DORI, ME, msg, PEER, summary, withHistory } from "@/cache/cache-fixture";
import type { OutboxFile } from "@/db";
import { ApiError } from "@/lib/api-error";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { TooltipProvider, useToasts } from "@/ui";
import { Composer } from "./Composer";
import { drafts, draftsBeforeEdit } from "@/stores/drafts";

const upload = vi.hoisted(() => vi.fn());
const enqueue = vi.hoisted(() => vi.fn());
const editMessage = vi.hoisted(() => vi.fn());
const realtimeSend = vi.hoisted(() => vi.fn());
const client = vi.hoisted(() => ({ current: undefined as unknown }));
vi.mock("@/lib/media", () => ({ uploadAttachment: upload }));
vi.mock("@/lib/services", () => ({
  services: () => ({ outbox: { enqueue }, editMessage, realtime: { send: realtimeSend }, queryClient: client.current }),
}));

const OTHER = "01900000-0000-7000-8000-0000000000d2";
const me = { ...(structuredClone(fixtures.me) as Me), id: ME, displayName: "Я" };

/** An upload the test settles by hand. */
interface HeldUpload {
  file: File;
  encrypted: boolean;
  progress: (fraction: number) => void;
  resolve: (result: OutboxFile) => void;
  reject: (error: unknown) => void;
}
let uploads: HeldUpload[];
let queryClient: QueryClient;

beforeEach(() => {
  uploads = [];
  upload.mockReset().mockImplementation(
    (file: File, encrypted: boolean, progress: (fraction: number) => void) =>
      new Promise<OutboxFile>((resolve, reject) => uploads.push({ file, encrypted, progress, resolve, reject })),
  );
  enqueue.mockReset().mockResolvedValue({});
  editMessage.mockReset().mockResolvedValue({});
  realtimeSend.mockReset().mockReturnValue(true);
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  client.current = queryClient;
  queryClient.setQueryData(keys.chats, { chats: [summary({ isE2ee: false }), summary({ id: OTHER, isE2ee: true })] });
  useSession.setState({ me });
  useSettings.setState({ sendOnEnter: true, hideTyping: false });
  useUi.setState({ replyTo: {}, editing: {} });
  useToasts.setState({ toasts: [] });
  drafts.clear();
  draftsBeforeEdit.clear();
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: vi.fn(() => "blob:preview"), revokeObjectURL: vi.fn() }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show(doriId: string = DORI, details?: DoriDetails) {
  return render(
    <QueryClientProvider client={queryClient}>
      <TooltipProvider>
        <Composer key={doriId} doriId={doriId} details={details} />
      </TooltipProvider>
    </QueryClientProvider>,
  );
}

const field = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Текст сообщения" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const toasts = () => useToasts.getState().toasts.map((t) => t.message);
const tiles = () => within(screen.getByRole("list", { name: "Вложения" })).queryAllByRole("listitem");
const sendButton = () => screen.getByRole<HTMLButtonElement>("button", { name: "Отправить" });

function file(name: string, size = 3, type = "application/pdf"): File {
  const f = new File(["abc"], name, { type });
  Object.defineProperty(f, "size", { value: size });
  return f;
}
function offer(files: File[]) {
  fireEvent.change(screen.getByTestId("composer-files"), { target: { files } });
}
const uploaded = (name: string): OutboxFile => ({ attachmentId: `att-${name}`, name, mime: "application/pdf", size: 3, kind: "file" });
async function settle(index: number, outcome: "ok" | Error) {
  const held = uploads[index]!;
  await act(async () => (outcome === "ok" ? held.resolve(uploaded(held.file.name)) : held.reject(outcome)));
}

describe("attaching files", () => {
  it("takes only the free places, in order, and counts an over-size file against them", async () => {
    show();
    offer([file("a"), file("b"), file("c")]);
    offer(Array.from({ length: 12 }, (_, i) => file(`n${i}`)));
    expect(tiles()).toHaveLength(10);
    expect(uploads.map((u) => u.file.name)).toEqual(["a", "b", "c", "n0", "n1", "n2", "n3", "n4", "n5", "n6"]);
    expect((screen.getByRole("button", { name: "Прикрепить файл" }) as HTMLButtonElement).disabled).toBe(true);
  }, 20_000);

  it("refuses a file over the limit with a toast naming it and attaches the rest", () => {
    show();
    offer([file("one"), file("huge.iso", ATTACHMENT_MAX_BYTES + 1), ...Array.from({ length: 8 }, (_, i) => file(`f${i}`))]);
    expect(tiles()).toHaveLength(9);
    expect(toasts()).toEqual(["«huge.iso» больше 100 МБ"]);
  });

  it.each([
    { chat: DORI, encrypted: false, size: ATTACHMENT_MAX_BYTES, taken: true },
    { chat: OTHER, encrypted: true, size: ATTACHMENT_MAX_BYTES - 16, taken: true },
    // Sealing adds 16 bytes: this one would pass here and fail at the server.
    { chat: OTHER, encrypted: true, size: ATTACHMENT_MAX_BYTES - 15, taken: false },
  ])("encrypted $encrypted, $size bytes: taken $taken", ({ chat, encrypted, size, taken }) => {
    show(chat);
    offer([file("edge.bin", size)]);
    expect(uploads.map((u) => u.encrypted)).toEqual(taken ? [encrypted] : []);
    expect(toasts()).toEqual(taken ? [] : ["«edge.bin» больше 100 МБ"]);
  });

  it("keeps send disabled while any upload runs, even with another ready, and sends the ready files", async () => {
    show();
    type("смотри");
    offer([file("a"), file("b")]);
    await settle(0, "ok");
    uploads[1]!.progress(0.5);
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(enqueue).not.toHaveBeenCalled();
    await settle(1, "ok");
    fireEvent.click(sendButton());
    expect(enqueue).toHaveBeenCalledWith(DORI, "смотри", { files: [uploaded("a"), uploaded("b")] });
    expect(screen.queryByRole("list", { name: "Вложения" })).toBeNull();
  });

  it("marks a failed upload, holds the message until it is retried or removed, and loses nothing", async () => {
    show();
    type("отчёт");
    offer([file("report.pdf")]);
    await settle(0, new ApiError({ status: 0, code: "network", message: "offline" }));
    expect(within(tiles()[0]!).getByText("Ошибка")).toBeTruthy();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Повторить загрузку report.pdf" }));
    expect(uploads).toHaveLength(2);
    await settle(1, "ok");
    fireEvent.click(sendButton());
    expect(enqueue).toHaveBeenCalledWith(DORI, "отчёт", { files: [uploaded("report.pdf")] });
  });

  it("removing a failed file lets the text go alone", async () => {
    show();
    type("без файла");
    offer([file("x.pdf")]);
    await settle(0, new Error("upload failed: HTTP 500"));
    fireEvent.click(screen.getByRole("button", { name: "Убрать x.pdf" }));
    fireEvent.click(sendButton());
    expect(enqueue).toHaveBeenCalledWith(DORI, "без файла", { files: [] });
  });

  it("pasted files are attached instead of pasted as text", () => {
    show();
    const pasted = file("shot.png", 10, "image/png");
    const event = fireEvent.paste(field(), { clipboardData: { files: [pasted] } });
    expect(event).toBe(false);
    expect(uploads.map((u) => u.file)).toEqual([pasted]);
    expect(tiles()[0]!.querySelector("img")?.getAttribute("src")).toBe("blob:preview");
  });
});

describe("sending", () => {
  it.each([
    { text: "x".repeat(4097), sent: false },
    { text: `   ${"x".repeat(4096)}\n `, sent: true },
  ])("a trimmed text of $text.length characters sent: $sent", async ({ text, sent }) => {
    show();
    type(text);
    fireEvent.keyDown(field(), { key: "Enter" });
    await act(async () => undefined);
    expect(enqueue).toHaveBeenCalledTimes(sent ? 1 : 0);
    expect(toasts()).toEqual(sent ? [] : ["Сообщение длиннее 4096 символов"]);
    expect(field().value).toBe(sent ? "" : text);
  });

  it.each([
    { sendOnEnter: true, key: {}, sends: true },
    { sendOnEnter: true, key: { shiftKey: true }, sends: false },
    { sendOnEnter: true, key: { ctrlKey: true }, sends: true },
    { sendOnEnter: true, key: { metaKey: true }, sends: true },
    { sendOnEnter: false, key: {}, sends: false },
    { sendOnEnter: false, key: { shiftKey: true }, sends: false },
    { sendOnEnter: false, key: { ctrlKey: true }, sends: true },
    { sendOnEnter: false, key: { metaKey: true }, sends: true },
    { sendOnEnter: true, key: { isComposing: true }, sends: false },
  ])("sendOnEnter $sendOnEnter, Enter with $key: sends $sends", ({ sendOnEnter, key, sends }) => {
    useSettings.setState({ sendOnEnter });
    show();
    type("привет");
    const notPrevented = fireEvent.keyDown(field(), { key: "Enter", ...key });
    expect(enqueue).toHaveBeenCalledTimes(sends ? 1 : 0);
    // A key that does not send leaves the line break to the field.
    expect(notPrevented).toBe(!sends);
  });

  it("gives the text, reply and files back when the outbox cannot keep the message", async () => {
    enqueue.mockRejectedValueOnce(new Error("QuotaExceededError"));
    const target = msg(5, { body: "вопрос" });
    useUi.getState().setReplyTo(DORI, target);
    show();
    type("ответ");
    offer([file("a.pdf")]);
    await settle(0, "ok");
    await act(async () => fireEvent.click(sendButton()));
    expect(field().value).toBe("ответ");
    expect(useUi.getState().replyTo[DORI]).toBe(target);
    expect(tiles()).toHaveLength(1);
    expect(toasts()).toEqual(["Что-то пошло не так"]);
    enqueue.mockResolvedValueOnce({});
    await act(async () => fireEvent.click(sendButton()));
    expect(enqueue).toHaveBeenLastCalledWith(DORI, "ответ", { replyToId: target.id, files: [uploaded("a.pdf")] });
  });

  it("hands a message to the outbox once when Enter comes twice before the page has drawn again", async () => {
    let handed!: () => void;
    enqueue.mockImplementationOnce(() => new Promise<void>((resolve) => (handed = resolve)));
    show();
    type("один раз");
    act(() => {
      fireEvent.keyDown(field(), { key: "Enter" });
      fireEvent.keyDown(field(), { key: "Enter" });
    });
    await act(async () => handed());
    expect(enqueue.mock.calls).toEqual([[DORI, "один раз", { files: [] }]]);
    type("дальше");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(enqueue).toHaveBeenCalledTimes(2);
  });

  it("takes the next text while the one before is still being written, and each once", async () => {
    let handed!: () => void;
    enqueue.mockImplementationOnce(() => new Promise<void>((resolve) => (handed = resolve)));
    show();
    type("первое");
    offer([file("a.pdf")]);
    await settle(0, "ok");
    act(() => {
      fireEvent.keyDown(field(), { key: "Enter" });
      fireEvent.keyDown(field(), { key: "Enter" });
    });
    type("второе");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(enqueue.mock.calls).toEqual([
      [DORI, "первое", { files: [uploaded("a.pdf")] }],
      [DORI, "второе", { files: [] }],
    ]);
    await act(async () => handed());
    expect(enqueue).toHaveBeenCalledTimes(2);
    expect(field().value).toBe("");
  });

  it("a reply names its sender and goes with the message, then is cleared", () => {
    const details = { ...(structuredClone(fixtures.doriDetails) as DoriDetails) };
    details.members = [{ ...details.members[0]!, user: { ...details.members[0]!.user, id: PEER, displayName: "Ольга" } }];
    useUi.getState().setReplyTo(DORI, msg(7, { senderId: PEER, body: null }));
    show(DORI, details);
    expect(screen.getByText("Ответ Ольга")).toBeTruthy();
    expect(screen.getByText("Вложение")).toBeTruthy();
    expect(document.activeElement).toBe(field());
    type("да");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(enqueue).toHaveBeenCalledWith(DORI, "да", { replyToId: msg(7).id, files: [] });
    expect(useUi.getState().replyTo[DORI]).toBeUndefined();
  });

  it("Escape drops the reply and keeps the text", () => {
    useUi.getState().setReplyTo(DORI, msg(7, { senderId: ME }));
    show();
    expect(screen.getByText("Ответ Вы")).toBeTruthy();
    type("черновик");
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(useUi.getState().replyTo[DORI]).toBeUndefined();
    expect(field().value).toBe("черновик");
  });
});

describe("editing", () => {
  const mine = msg(9, { senderId: ME, body: "было" });

  it.each([
    { text: "было", request: false },
    { text: "  было ", request: false },
    { text: "   ", request: false },
    { text: "стало", request: true },
  ])("saving $text sends a request: $request", async ({ text, request }) => {
    show();
    act(() => useUi.getState().setEditing(DORI, mine));
    expect(field().value).toBe("было");
    type(text);
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    expect(editMessage.mock.calls).toEqual(request ? [[mine, "стало"]] : []);
    expect(useUi.getState().editing[DORI]).toBeUndefined();
  });

  it("sends one edit however often Enter is pressed while it is being saved", async () => {
    let saved!: () => void;
    editMessage.mockImplementationOnce(() => new Promise<void>((resolve) => (saved = resolve)));
    show();
    act(() => useUi.getState().setEditing(DORI, mine));
    type("стало");
    fireEvent.keyDown(field(), { key: "Enter" });
    fireEvent.keyDown(field(), { key: "Enter" });
    expect((screen.getByRole("button", { name: "Сохранить" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => saved());
    expect(editMessage.mock.calls).toEqual([[mine, "стало"]]);
    expect(useUi.getState().editing[DORI]).toBeUndefined();
  });

  it("gives the unsent text back when the edit is cancelled or saved", async () => {
    show();
    type("мой черновик");
    act(() => useUi.getState().setEditing(DORI, mine));
    expect(screen.getByText("Редактирование")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Сохранить" })).toBeTruthy();
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(field().value).toBe("мой черновик");

    act(() => useUi.getState().setEditing(DORI, mine));
    type("стало");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Сохранить" })));
    expect(field().value).toBe("мой черновик");
  });

  it.each([
    { error: new Error("Некому доставить: у собеседника нет ключей"), text: "Некому доставить: у собеседника нет ключей" },
    { error: new ApiError({ status: 403, code: "forbidden", message: "no" }), text: "Недостаточно прав" },
  ])("a failed save toasts $text and keeps the edit open", async ({ error, text }) => {
    editMessage.mockRejectedValueOnce(error);
    show();
    act(() => useUi.getState().setEditing(DORI, mine));
    type("стало");
    await act(async () => fireEvent.keyDown(field(), { key: "Enter" }));
    expect(toasts()).toEqual([text]);
    expect(useUi.getState().editing[DORI]).toBe(mine);
    expect(field().value).toBe("стало");
  });

  it("Arrow Up in an empty field edits the newest own message with a body on the first page", () => {
    withHistory(queryClient, [
      {
        items: [
          msg(20, { senderId: PEER }),
          msg(19, { senderId: ME, deletedAt: "2024-05-01T10:00:00Z" }),
          msg(18, { senderId: ME, kind: "media", body: null }),
          msg(17, { senderId: ME, kind: "encrypted", body: "" }),
          msg(16, { senderId: ME, kind: "encrypted", body: "тайное" }),
          msg(15, { senderId: ME, body: "старое" }),
        ],
        nextCursor: null,
      },
    ]);
    show();
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(useUi.getState().editing[DORI]?.id).toBe(msg(16).id);
    expect(field().value).toBe("тайное");
  });

  it("Arrow Up with nothing of one's own moves the caret as usual", () => {
    withHistory(queryClient, [{ items: [msg(3, { senderId: PEER })], nextCursor: null }]);
    show();
    expect(fireEvent.keyDown(field(), { key: "ArrowUp" })).toBe(true);
    expect(useUi.getState().editing[DORI]).toBeUndefined();
  });

  it("paste and the file chooser are off while editing", () => {
    show();
    act(() => useUi.getState().setEditing(DORI, mine));
    expect((screen.getByRole("button", { name: "Прикрепить файл" }) as HTMLButtonElement).disabled).toBe(true);
    expect(fireEvent.paste(field(), { clipboardData: { files: [file("p.png")] } })).toBe(true);
    expect(uploads).toHaveLength(0);
  });
});

describe("drafts and typing", () => {
  it("keeps each chat's unsent text across switching chats", () => {
    const first = show(DORI);
    type("первый");
    first.unmount();
    const second = show(OTHER);
    expect(field().value).toBe("");
    expect(field().placeholder).toBe("Зашифрованное сообщение");
    type("второй");
    second.unmount();
    show(DORI);
    expect(field().value).toBe("первый");
  });

  it("sends a typing frame at most every 2.5 s while text is being typed", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    show();
    for (let ms = 0; ms <= 6000; ms += 500) {
      vi.setSystemTime(1_000_000 + ms);
      type("a".repeat(ms / 500 + 1));
    }
    // At 0, 3000 and 6000 ms: each one more than 2500 ms after the last.
    expect(realtimeSend.mock.calls).toEqual([[{ type: "typing", doriId: DORI }], [{ type: "typing", doriId: DORI }], [{ type: "typing", doriId: DORI }]]);
  });

  it.each([
    { name: "hideTyping on", hideTyping: true, text: "abc" },
    { name: "an emptied field", hideTyping: false, text: "" },
  ])("sends no typing frame with $name", ({ hideTyping, text }) => {
    useSettings.setState({ hideTyping });
    drafts.set(DORI, "x");
    show();
    type(text);
    expect(realtimeSend).not.toHaveBeenCalled();
  });

  it("an emoji from the panel joins the end of the text and counts as typing", async () => {
    show();
    type("ок ");
    // The press loads the panel's module and opens the panel once it is there.
    fireEvent.click(screen.getByRole("button", { name: "Эмодзи" }));
    const panel = await screen.findByRole("dialog", {}, { timeout: 4000 });
    expect(within(panel).getAllByRole("button")).toHaveLength(24);
    fireEvent.click(within(panel).getByRole("button", { name: "👍" }));
    expect(field().value).toBe("ок 👍");
    expect(realtimeSend).toHaveBeenCalledTimes(1);
  });
});

describe("the field's height", () => {
  // Layout as the engine would give it: 20 px a line inside 20 px of padding, at least one row.
  const ROW = 40;
  const contentOf = (el: HTMLTextAreaElement) => el.value.split("\n").length * 20 + 20;
  const clientOf = (el: HTMLTextAreaElement) =>
    el.style.height === "" || el.style.height === "auto" ? Math.max(ROW, contentOf(el)) : Number.parseFloat(el.style.height);
  beforeEach(() => {
    vi.spyOn(HTMLTextAreaElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLTextAreaElement) {
      return this.style.height === "" ? ROW : clientOf(this);
    });
    vi.spyOn(HTMLTextAreaElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLTextAreaElement) {
      return Math.max(this.clientHeight, contentOf(this));
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it("grows with the text up to 200 px and back, and leaves a one-row text that fits unmeasured", () => {
    show();
    field().style.minHeight = `${ROW}px`;
    type("одна строка");
    type("одна строка, длиннее");
    expect(field().style.height).toBe("");
    type("раз\nдва\nтри");
    expect(field().style.height).toBe("80px");
    type(Array.from({ length: 20 }, (_, i) => `строка ${i}`).join("\n"));
    expect(field().style.height).toBe("200px");
    type("снова одна");
    expect(field().style.height).toBe(`${ROW}px`);
    // Back at one row, a key no longer lets the height go to measure it.
    const writes = vi.spyOn(Object.getPrototypeOf(field().style) as CSSStyleDeclaration, "height", "set");
    type("снова одна строка");
    expect(field().style.height).toBe(`${ROW}px`);
    expect(writes).not.toHaveBeenCalled();
  });
});
