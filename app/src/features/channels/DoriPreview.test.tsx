import type { Attachment, DoriPreview } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keys } from "@/cache";
import { DORI, msg, summary } from "@/cache/cache-fixture";
import { renderScreen, resetScreens, setUpScreens, toastTexts } from "@/features/chats/screen-fixture";
import { ApiError } from "@/lib/api-error";
import { useUi, type DoriPreviewRef } from "@/stores/ui";
import { DoriPreviewView } from "./DoriPreview";

afterEach(resetScreens);

const file = fixtures.message.attachments[0] as Attachment;
const channel = (over: Partial<DoriPreview> = {}): DoriPreview => ({ ...(fixtures.doriPreview as DoriPreview), posts: [], ...over });
const byName: DoriPreviewRef = { kind: "username", value: "news_channel" };
const byInvite: DoriPreviewRef = { kind: "invite", value: "AbCd-123_" };

function show(ref: DoriPreviewRef, record: DoriPreview | Error) {
  const screens = setUpScreens();
  const { api } = screens.services;
  const answer = <T,>(spy: { mockResolvedValue(v: T): unknown; mockRejectedValue(e: unknown): unknown }) =>
    record instanceof Error ? spy.mockRejectedValue(record) : spy.mockResolvedValue(record as T);
  const byUsername = vi.spyOn(api.channels, "byUsername");
  const invite = vi.spyOn(api.invites, "preview");
  answer(ref.kind === "username" ? byUsername : invite);
  const joinChat = vi.spyOn(api.chats, "join").mockResolvedValue(summary({ id: DORI }));
  const joinInvite = vi.spyOn(api.invites, "join").mockResolvedValue(summary({ id: DORI }));
  const list = vi.spyOn(api.chats, "list").mockResolvedValue({ chats: [summary({ id: DORI, lastMessage: null })] });
  useUi.getState().openPreview(ref);
  const view = renderScreen(screens.queryClient, <DoriPreviewView preview={ref} />);
  return { ...screens, view, byUsername, invite, joinChat, joinInvite, list };
}

describe("the join preview", () => {
  it("shows a channel with its line, description and the posts worth a card", async () => {
    const posts = [
      msg(1, { kind: "system", body: JSON.stringify({ action: "channel_created", title: "Новости" }), attachments: [] }),
      msg(2, { body: "первая\nвторая", attachments: [], createdAt: "2024-04-03T10:00:00Z" }),
      msg(3, { body: null, attachments: [file, file] }),
      msg(4, { body: "", attachments: [] }),
    ];
    const { byUsername } = show(byName, channel({ posts, description: "Всё\nо новостях" }));
    expect(await screen.findByRole("button", { name: "Подписаться" })).toBeTruthy();
    expect(byUsername).toHaveBeenCalledExactlyOnceWith("news_channel");
    expect(screen.getByRole("region", { name: "Новости" })).toBeTruthy();
    expect(document.querySelector('[data-part="members"]')?.textContent).toBe("@news_channel · 1200 подписчиков");
    expect(screen.getByText(/о новостях/).textContent).toBe("Всё\nо новостях");
    const cards = [...document.querySelectorAll<HTMLElement>("[data-post]")];
    expect(cards.map((c) => c.dataset.post)).toEqual([msg(2).id, msg(3).id]);
    expect(cards[0]!.querySelector("p")?.textContent).toBe("первая\nвторая");
    expect(cards[1]!.textContent).toContain("📎 2 вложения");
    expect(cards[1]!.querySelector("p")).toBeNull();
  });

  it("opens a chat the user is already in, without asking the server to join", async () => {
    const { joinChat, joinInvite } = show(byName, channel({ isMember: true }));
    fireEvent.click(await screen.findByRole("button", { name: "Открыть" }));
    expect(useUi.getState()).toMatchObject({ activeDoriId: DORI, preview: null });
    expect(joinChat).not.toHaveBeenCalled();
    expect(joinInvite).not.toHaveBeenCalled();
  });

  it("joins a private group by invitation, lists it before opening it, and forgets the stale preview", async () => {
    const group = channel({ type: "group", title: "Тайная группа", username: null, isPublic: false, memberCount: 3 });
    const { joinInvite, joinChat, list, invite, queryClient } = show(byInvite, group);
    expect(await screen.findByRole("button", { name: "Вступить в группу" })).toBeTruthy();
    expect(document.querySelector('[data-part="members"]')?.textContent).toBe("3 участника");
    queryClient.setQueryData(["search", "channels", "тай"], [group]);
    fireEvent.click(screen.getByRole("button", { name: "Вступить в группу" }));
    await waitFor(() => expect(useUi.getState().activeDoriId).toBe(DORI));
    expect(joinInvite).toHaveBeenCalledExactlyOnceWith("AbCd-123_");
    expect(joinChat).not.toHaveBeenCalled();
    // The list was fetched again before the chat opened, so it is there at once.
    expect(list).toHaveBeenCalledTimes(1);
    expect(queryClient.getQueryData<{ chats: { id: string }[] }>(keys.chats)?.chats.map((c) => c.id)).toEqual([DORI]);
    expect(toastTexts()).toEqual(["Вы вступили в группу"]);
    // The preview is read again, so reopening the link offers to open the chat, not to join twice;
    // a channel search seen before is no longer taken as current either.
    await waitFor(() => expect(invite).toHaveBeenCalledTimes(2));
    expect(queryClient.getQueryState(["search", "channels", "тай"])?.isInvalidated).toBe(true);
  });

  it("subscribes to a public channel by its id", async () => {
    const { joinChat } = show(byName, channel());
    fireEvent.click(await screen.findByRole("button", { name: "Подписаться" }));
    await waitFor(() => expect(toastTexts()).toEqual(["Вы подписались на канал"]));
    expect(joinChat).toHaveBeenCalledExactlyOnceWith(DORI);
  });

  it("opens the chat it joined even when the list cannot be read again, and reads it again later", async () => {
    const { joinChat, list, queryClient } = show(byName, channel());
    list.mockRejectedValueOnce(new ApiError({ status: 503, code: "internal", message: "busy" }));
    fireEvent.click(await screen.findByRole("button", { name: "Подписаться" }));
    await waitFor(() => expect(useUi.getState().activeDoriId).toBe(DORI));
    expect(joinChat).toHaveBeenCalledExactlyOnceWith(DORI);
    expect(toastTexts()).toEqual(["Вы подписались на канал"]);
    expect(queryClient.getQueryState(keys.chats)?.isInvalidated).toBe(true);
  });

  it("leaves the preview ready to try again after a failed join", async () => {
    const { joinChat } = show(byName, channel());
    joinChat.mockRejectedValueOnce(new ApiError({ status: 409, code: "group_full", message: "" }));
    fireEvent.click(await screen.findByRole("button", { name: "Подписаться" }));
    await waitFor(() => expect(toastTexts()).toEqual(["В группе уже максимум участников"]));
    expect(useUi.getState().preview).toEqual(byName);
    expect(screen.getByRole("button", { name: "Подписаться" })).toHaveProperty("disabled", false);
  });

  it("says a dead link does not work after exactly one request", async () => {
    const { byUsername } = show(byName, new ApiError({ status: 404, code: "not_found", message: "no channel" }));
    expect(await screen.findByText("Ссылка не работает")).toBeTruthy();
    expect(screen.getByText("Не найдено")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Предпросмотр" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Загрузка…" })).toBeTruthy();
    expect(byUsername).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    expect(useUi.getState().preview).toBeNull();
  });
});
