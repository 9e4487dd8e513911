import type { PublicUser } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { summary } from "@/cache/cache-fixture";
import { ApiError } from "@/lib/api-error";
import { useUi } from "@/stores/ui";
import { isLinkName } from "./link-name";
import { MemberPicker } from "./MemberPicker";
import { NewDoriDialog } from "./NewDoriDialog";
import { renderScreen, resetScreens, setUpScreens, toastTexts } from "./screen-fixture";

afterEach(() => {
  vi.useRealTimers();
  resetScreens();
});

const user = (n: number, over: Partial<PublicUser> = {}): PublicUser => ({
  ...(fixtures.publicUser as PublicUser),
  id: `01900000-0000-7000-8000-0000000002${String(n).padStart(2, "0")}`,
  displayName: `Человек ${n}`,
  username: `person_${n}`,
  ...over,
});
const people = [user(1), user(2), user(3, { username: null })];

function openDialog(mode: "direct" | "group" | "channel" = "direct") {
  const screens = setUpScreens();
  const search = vi.spyOn(screens.services.api.users, "search").mockResolvedValue({ users: people });
  const create = vi.spyOn(screens.services.api.chats, "create").mockResolvedValue(summary({ id: "01900000-0000-7000-8000-0000000003aa" }));
  useUi.getState().openNewDori(mode);
  renderScreen(screens.queryClient, <NewDoriDialog />);
  return { ...screens, search, create };
}

const peopleField = () => screen.getByRole("textbox", { name: "Поиск людей" });
const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });

describe("LINK_NAME", () => {
  it.each([
    ["abcd", false],
    ["abcde", true],
    ["a".repeat(32), true],
    ["a".repeat(33), false],
    ["ab__cd", false],
    ["ab_cd", true],
    ["1abcd", false],
    ["abcd_", false],
    ["abcd9", true],
    ["абвгд", false],
  ])("%s → %s", (name, ok) => expect(isLinkName(name)).toBe(ok));
});

describe("the people search", () => {
  it("hints for one character, asks once after 300 ms of quiet for two, and shows no «@» for a user without a name", async () => {
    vi.useFakeTimers();
    const { search } = openDialog();
    expect(document.activeElement).toBe(peopleField());
    type(peopleField(), "ч");
    expect(screen.getByText("Найдите собеседника")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(search).not.toHaveBeenCalled();
    type(peopleField(), "че");
    type(peopleField(), "чел");
    await act(async () => vi.advanceTimersByTime(299));
    expect(search).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(search.mock.calls).toEqual([["чел"]]);
    await act(async () => vi.advanceTimersByTimeAsync(50));
    const rows = screen.getAllByRole("button", { name: /^Человек/ });
    expect(rows.map((r) => r.textContent)).toEqual(["Ч1Человек 1@person_1", "Ч2Человек 2@person_2", "Ч3Человек 3"]);
  });

  it("shows a failed search as one, and the people after a retry", async () => {
    const { services, queryClient } = setUpScreens();
    const search = vi
      .spyOn(services.api.users, "search")
      .mockRejectedValueOnce(new ApiError({ status: 503, code: "internal", message: "" }))
      .mockResolvedValue({ users: people });
    useUi.getState().openNewDori("direct");
    renderScreen(queryClient, <NewDoriDialog />);
    type(peopleField(), "чел");
    expect((await screen.findByRole("alert", {}, { timeout: 2000 })).textContent).toContain("Поиск не удался");
    expect(screen.queryByText("Никого не нашли")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Повторить" }));
    expect(await screen.findByText("Человек 1")).toBeTruthy();
    expect(search).toHaveBeenCalledTimes(2);
  });

  it("starts a direct chat with the picked user and opens it", async () => {
    const { create } = openDialog();
    type(peopleField(), "чел");
    fireEvent.click(await screen.findByText("Человек 2", {}, { timeout: 2000 }));
    await waitFor(() => expect(useUi.getState().newDoriOpen).toBe(false));
    expect(create).toHaveBeenCalledWith({ type: "direct", userId: user(2).id });
    expect(useUi.getState().activeDoriId).toBe("01900000-0000-7000-8000-0000000003aa");
  });

  it("toasts a refused direct chat and stays open", async () => {
    const { create } = openDialog();
    create.mockRejectedValue(new ApiError({ status: 404, code: "not_found", message: "" }));
    type(peopleField(), "чел");
    fireEvent.click(await screen.findByText("Человек 1", {}, { timeout: 2000 }));
    await waitFor(() => expect(toastTexts()).toEqual(["Не найдено"]));
    expect(useUi.getState().newDoriOpen).toBe(true);
  });
});

describe("a new group", () => {
  it("toggles people in the order picked, counts the creator, and keeps title and choice across the modes", async () => {
    const { create } = openDialog("group");
    const button = () => screen.getByRole("button", { name: /^Создать группу/ });
    expect(button().textContent).toBe("Создать группу");
    expect(button()).toHaveProperty("disabled", true);
    type(screen.getByRole("textbox", { name: "Название группы" }), "  Команда  ");
    type(peopleField(), "чел");
    const person = (n: number) => ({ name: new RegExp(`^Человек ${n}(@|$)`) });
    const pick = async (n: number) => fireEvent.click(await screen.findByRole("button", person(n), { timeout: 2000 }));
    await pick(2);
    await pick(1);
    await pick(3);
    await pick(3);
    expect(button().textContent).toBe("Создать группу · 3");
    expect(screen.getByRole("button", person(2)).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", person(3)).getAttribute("aria-pressed")).toBe("false");

    fireEvent.click(screen.getByRole("radio", { name: "Канал" }));
    expect(screen.queryByRole("textbox", { name: "Название группы" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Группа" }));
    expect(screen.getByRole("textbox", { name: "Название группы" })).toHaveProperty("value", "  Команда  ");
    fireEvent.click(screen.getByRole("button", { name: "Убрать Человек 1" }));
    expect(button().textContent).toBe("Создать группу · 2");
    fireEvent.click(button());
    await waitFor(() => expect(create).toHaveBeenCalledWith({ type: "group", title: "Команда", memberIds: [user(2).id] }));
  });

  it("starts afresh after closing", async () => {
    openDialog("group");
    type(screen.getByRole("textbox", { name: "Название группы" }), "Команда");
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    expect(useUi.getState().newDoriOpen).toBe(false);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    act(() => useUi.getState().openNewDori("group"));
    expect(await screen.findByRole("textbox", { name: "Название группы" })).toHaveProperty("value", "");
  });
});

describe("a new channel", () => {
  const field = (name: string) => screen.getByRole("textbox", { name });
  const create = () => screen.getByRole("button", { name: "Создать канал" });

  it("takes blanks out of the link, says when it is wrong, and creates a public channel", async () => {
    const screens = openDialog("channel");
    expect(document.activeElement).toBe(field("Название канала"));
    type(field("Название канала"), " Новости ");
    type(field("Ссылка"), "ab cd");
    expect(field("Ссылка")).toHaveProperty("value", "abcd");
    expect(screen.getByRole("alert").textContent).toBe("Латиница, цифры и _, 5–32 символа, начинается с буквы");
    expect(create()).toHaveProperty("disabled", true);
    fireEvent.submit(create().closest("form")!);
    expect(screens.create).not.toHaveBeenCalled();
    type(field("Ссылка"), "abcde");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("vexo.chat/c/")).toBeTruthy();
    type(field("Описание"), "  ");
    fireEvent.click(create());
    await waitFor(() => expect(toastTexts()).toEqual(["Канал создан"]));
    expect(screens.create).toHaveBeenCalledWith({ type: "channel", title: "Новости", isPublic: true, username: "abcde" });
    expect(useUi.getState().newDoriOpen).toBe(false);
  });

  it("creates a private channel without the link typed before", async () => {
    const screens = openDialog("channel");
    type(field("Название канала"), "Тайный");
    type(field("Ссылка"), "ab");
    fireEvent.click(screen.getByRole("button", { name: /Приватный/ }));
    expect(screen.queryByRole("textbox", { name: "Ссылка" })).toBeNull();
    type(field("Описание"), " для своих ");
    fireEvent.click(create());
    await waitFor(() => expect(screens.create).toHaveBeenCalledWith({ type: "channel", title: "Тайный", description: "для своих", isPublic: false }));
  });

  it.each([
    { code: "username_taken" as const, status: 409, text: "Это имя пользователя уже занято" },
    { code: "validation_failed" as const, status: 400, text: "Проверьте введённые данные" },
  ])("shows $code inside the form, not as a toast", async ({ code, status, text }) => {
    const screens = openDialog("channel");
    screens.create.mockRejectedValue(new ApiError({ status, code, message: "" }));
    type(field("Название канала"), "Новости");
    type(field("Ссылка"), "news_room");
    fireEvent.click(create());
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(toastTexts()).toEqual([]);
    expect(useUi.getState().newDoriOpen).toBe(true);
    expect(create()).toHaveProperty("disabled", false);
  });
});

describe("MemberPicker", () => {
  function Owner({ onConfirm }: { onConfirm: (ids: string[]) => Promise<void> }) {
    const [open, setOpen] = useState(true);
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>
          добавить
        </button>
        <MemberPicker open={open} onOpenChange={setOpen} excluded={[user(1).id]} onConfirm={onConfirm} />
      </>
    );
  }

  it("keeps its choice when closed without adding, clears it after adding, and stays open on a failure", async () => {
    const screens = setUpScreens();
    vi.spyOn(screens.services.api.users, "search").mockResolvedValue({ users: people });
    const onConfirm = vi
      .fn<(ids: string[]) => Promise<void>>()
      .mockRejectedValueOnce(new ApiError({ status: 409, code: "group_full", message: "" }))
      .mockResolvedValue(undefined);
    renderScreen(screens.queryClient, <Owner onConfirm={onConfirm} />);
    const add = () => screen.getByRole("button", { name: /^Добавить/ });
    expect(add()).toHaveProperty("disabled", true);
    type(peopleField(), "чел");
    fireEvent.click(await screen.findByText("Человек 2", {}, { timeout: 2000 }));
    expect(screen.queryByText("Человек 1")).toBeNull();
    expect(add().textContent).toBe("Добавить (1)");

    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByText("добавить"));
    expect(await screen.findByRole("button", { name: "Убрать Человек 2" })).toBeTruthy();

    fireEvent.click(add());
    await waitFor(() => expect(toastTexts()).toEqual(["В группе уже максимум участников"]));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(add());
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(onConfirm.mock.calls).toEqual([[[user(2).id]], [[user(2).id]]]);
    fireEvent.click(screen.getByText("добавить"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).queryByRole("button", { name: /^Убрать/ })).toBeNull();
    expect(within(dialog).getByRole("textbox", { name: "Поиск людей" })).toHaveProperty("value", "");
  });
});
