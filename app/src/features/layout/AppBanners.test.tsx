import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { appConfig } from "@/lib/updates/config-fixture";
import { initPlatform } from "@/platform";
import { DISMISSED_ANNOUNCEMENT_KEY, useApp, type UpdateState } from "@/stores/app";
import { AppBanners, ForcedUpdate } from "./AppBanners";

const flow = vi.hoisted(() => ({ installUpdate: vi.fn(async () => {}), checkForUpdates: vi.fn(async () => {}) }));
vi.mock("@/lib/updates", async (original) => ({ ...(await original<typeof import("@/lib/updates")>()), ...flow }));

const host = testPlatform(memoryStore().store).platform;
const openUrl = vi.spyOn(host, "openUrl").mockResolvedValue(undefined);
beforeAll(async () => {
  await initPlatform(host);
});

const initial = useApp.getState();
afterEach(() => {
  cleanup();
  useApp.setState(initial, true);
  localStorage.clear();
  vi.clearAllMocks();
});

const config = appConfig;

const announcement = (id: string, link: string | null = null) => ({ id, text: `Объявление ${id}`, level: "warning" as const, link });

describe("the announcement strip", () => {
  it("shows the announcement with its link and closes for good", async () => {
    useApp.getState().setConfig(config({ announcement: announcement("a1", "https://vexo.test/news") }));
    render(<AppBanners />);
    expect(screen.getByRole("status").textContent).toContain("Объявление a1");
    fireEvent.click(screen.getByText("Подробнее"));
    expect(openUrl).toHaveBeenCalledExactlyOnceWith("https://vexo.test/news");

    await act(async () => fireEvent.click(screen.getByLabelText("Скрыть объявление")));
    await vi.waitFor(() => expect(screen.queryByText("Объявление a1")).toBeNull());
    expect(localStorage.getItem(DISMISSED_ANNOUNCEMENT_KEY)).toBe("a1");
  });

  it("stays closed after a reload, and a new announcement shows", async () => {
    localStorage.setItem(DISMISSED_ANNOUNCEMENT_KEY, "a1");
    vi.resetModules();
    const fresh = await import("@/stores/app");
    const banners = await import("./AppBanners");
    expect(fresh.useApp.getState().dismissedAnnouncement).toBe("a1");
    fresh.useApp.getState().setConfig(config({ announcement: announcement("a1") }));
    render(<banners.AppBanners />);
    expect(screen.queryByText("Объявление a1")).toBeNull();
    act(() => fresh.useApp.getState().setConfig(config({ announcement: announcement("a2") })));
    expect(screen.getByText("Объявление a2")).toBeTruthy();
    expect(screen.queryByText("Подробнее")).toBeNull(); // no link, no button
  });
});

describe("the update strip", () => {
  it.each<{ update: UpdateState; line: string | null; button: string | null }>([
    { update: { status: "available", version: "0.4.0", notes: null, action: "install" }, line: "Доступна версия 0.4.0", button: "Обновить" },
    { update: { status: "available", version: "0.4.0", notes: null, action: "download" }, line: "Доступна версия 0.4.0", button: "Скачать" },
    { update: { status: "available", version: "0.4.0", notes: null, action: "reload" }, line: "Доступна версия 0.4.0", button: "Обновить страницу" },
    { update: { status: "downloading", version: "0.4.0", progress: null }, line: "Загружаем 0.4.0…", button: null },
    { update: { status: "downloading", version: "0.4.0", progress: 0.426 }, line: "Загружаем 0.4.0 · 43%", button: null },
    { update: { status: "ready", version: "0.4.0" }, line: "Версия 0.4.0 установлена, перезапускаем…", button: null },
    { update: { status: "none" }, line: null, button: null },
    { update: { status: "error", message: "x" }, line: null, button: null },
  ])("$update.status $update.action shows “$line”", ({ update, line, button }) => {
    useApp.getState().setUpdate(update);
    const { container } = render(<AppBanners />);
    if (line === null) expect(container.textContent).toBe("");
    else expect(screen.getByText(line)).toBeTruthy();
    if (button) {
      fireEvent.click(screen.getByRole("button", { name: button }));
      expect(flow.installUpdate).toHaveBeenCalledOnce();
    } else {
      expect(screen.queryByRole("button")).toBeNull();
    }
    expect(screen.queryByRole("status", { name: "Загрузка" }) !== null).toBe(update.status === "downloading");
  });
});

describe("the forced-update overlay", () => {
  it.each([
    { minVersion: null, shown: false },
    { minVersion: "0.3", shown: false },
    { minVersion: "0.10.0", shown: true },
  ])("with minVersion $minVersion is shown: $shown", ({ minVersion, shown }) => {
    useApp.getState().setConfig(config({ minVersion }));
    render(<ForcedUpdate />);
    expect(screen.queryByText("Нужно обновить приложение") !== null).toBe(shown);
  });

  it("names both versions, keeps the notes' lines and installs from its button", () => {
    useApp.getState().setConfig(config({ minVersion: "0.10.0", latestVersion: "0.10.2", releaseNotes: "Первое\nВторое" }));
    useApp.getState().setUpdate({ status: "available", version: "0.10.2", notes: null, action: "install" });
    render(<ForcedUpdate />);
    expect(screen.getByText(/Версия 0\.3\.0 больше не поддерживается\. Установите 0\.10\.2, чтобы продолжить\./)).toBeTruthy();
    expect(screen.getByText("Первое\nВторое", { normalizer: (text) => text }).className).toContain("whitespace-pre-line");
    fireEvent.click(screen.getByRole("button", { name: "Обновить" }));
    expect(flow.installUpdate).toHaveBeenCalledOnce();
  });

  it.each<{ update: UpdateState; label: string; busy: boolean }>([
    { update: { status: "downloading", version: "0.10.2", progress: null }, label: "Загрузка…", busy: true },
    { update: { status: "downloading", version: "0.10.2", progress: 0.5 }, label: "Загрузка 50%", busy: true },
    { update: { status: "ready", version: "0.10.2" }, label: "Обновить", busy: true },
    { update: { status: "checking" }, label: "Обновить", busy: false },
  ])("while $update.status its button reads “$label”", ({ update, label, busy }) => {
    useApp.getState().setConfig(config({ minVersion: "0.10.0" }));
    useApp.getState().setUpdate(update);
    render(<ForcedUpdate />);
    const button = screen.getByRole("button", { name: new RegExp(label) });
    expect(button.getAttribute("aria-busy") === "true").toBe(busy);
    expect(screen.getByText("новую версию", { exact: false })).toBeTruthy();
  });

  it.each<{ update: UpdateState; says: string[] }>([
    {
      update: { status: "error", message: "the update manifest has no entry for linux-x86_64" },
      says: ["the update manifest has no entry for linux-x86_64"],
    },
    { update: { status: "none" }, says: ["Обновление для этой системы пока не найдено."] },
  ])("when nothing can be installed ($update.status) says so and checks again", ({ update, says }) => {
    useApp.getState().setConfig(config({ minVersion: "0.10.0" }));
    useApp.getState().setUpdate(update);
    render(<ForcedUpdate />);
    for (const text of [...says, "Проверьте ещё раз позже или установите новую версию вручную."])
      expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Проверить снова" }));
    expect(flow.checkForUpdates).toHaveBeenCalledOnce();
    expect(flow.installUpdate).not.toHaveBeenCalled();
  });
});
