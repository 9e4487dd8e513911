import { fixtures } from "@vexo/shared/fixtures";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocalDb } from "@/db";
import { ApiError } from "@/lib/api-error";
import { createServices, type Services } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import type { DnsControl, DnsMode, DnsResolution } from "@/platform";
import { useApp, type UpdateState } from "@/stores/app";
import { useSession } from "@/stores/session";
import { DEFAULT_SETTINGS, useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { ConfirmHost, useToasts } from "@/ui";
import { AccountSection } from "./AccountSection";
import { ChatsSection, CLEAR_CACHE_WARNING } from "./ChatsSection";
import { PrivacySection } from "./PrivacySection";
import { CallsSection, MUSIC_MODE_NOTE } from "./CallsSection";
import { deviceOptions } from "./media-devices";
import { NetworkSection } from "./NetworkSection";
import { NotificationsSection } from "./NotificationsSection";
import { ProfileSection } from "./ProfileSection";
import { SECTIONS, SettingsContent } from "./Settings";
import { updateHeading } from "./UpdatesSection";

const initialSession = useSession.getState();
const toasts = () => useToasts.getState().toasts.map((t) => [t.message, t.tone]);

function setUp(change: (platform: ReturnType<typeof testPlatform>["platform"]) => void = () => {}, db?: LocalDb): Services {
  const { platform } = testPlatform(memoryStore().store);
  change(platform);
  return createServices(platform, new QueryClient(), { apiUrl: "http://127.0.0.1:1", binding: memoryBinding(), ...(db ? { db } : {}) });
}

function show(node: ReactNode, built: Services) {
  return render(
    <QueryClientProvider client={built.queryClient}>
      {node}
      <ConfirmHost />
    </QueryClientProvider>,
  );
}

function wideWindow(wide: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: wide && query.includes("min-width: 640px"),
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
}

beforeEach(() => {
  useToasts.setState({ toasts: [] });
  useSettings.setState(structuredClone(DEFAULT_SETTINGS));
  useUi.getState().reset();
  useSession.getState().setMe({ ...fixtures.me });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  useSession.setState(initialSession, true);
});

describe("the settings frame", () => {
  it("lists the eleven sections in order on a phone and shows one inside the tab without opening the dialog", async () => {
    wideWindow(false);
    const built = setUp();
    show(<SettingsContent inline />, built);
    const list = screen.getByRole("list", { name: "Разделы настроек" });
    expect(within(list).getAllByRole("button").map((b) => b.textContent)).toEqual(SECTIONS.map((s) => s.label));
    expect(SECTIONS.map((s) => s.label)).toEqual([
      "Профиль", "Оформление", "Чаты", "Конфиденциальность", "Безопасность", "Звонки и камера",
      "Уведомления", "Сеть и DNS", "Устройства", "Обновления", "Аккаунт",
    ]);
    await act(async () => fireEvent.click(screen.getByText("Уведомления")));
    expect(useUi.getState()).toMatchObject({ settingsSection: "notifications", settingsOpen: false });
    expect(screen.getByRole("region", { name: "Уведомления" })).toBeTruthy();
    fireEvent.click(screen.getByText("← Все настройки"));
    expect(screen.getByRole("list", { name: "Разделы настроек" })).toBeTruthy();
  });

  it("marks the current section in the wide navigation", () => {
    wideWindow(true);
    useUi.getState().openSettings("appearance");
    show(<SettingsContent />, setUp());
    const nav = screen.getByRole("navigation", { name: "Разделы настроек" });
    expect(within(nav).getAllByRole("button").filter((b) => b.getAttribute("aria-current") === "page").map((b) => b.textContent)).toEqual([
      "Оформление",
    ]);
    fireEvent.click(within(nav).getByText("Аккаунт"));
    expect(useUi.getState().settingsSection).toBe("account");
  });
});

describe("profile", () => {
  it("never keeps blanks around the user name, needs a display name and sends an emptied bio as null", async () => {
    const built = setUp();
    const update = vi.spyOn(built.api.me, "update").mockImplementation(async (body) => ({ ...fixtures.me, ...body, bio: null }) as never);
    show(<ProfileSection />, built);
    const save = screen.getByRole("button", { name: "Сохранить" });
    expect(save).toHaveProperty("disabled", true);
    const username = screen.getByLabelText("Имя пользователя") as HTMLInputElement;
    fireEvent.change(username, { target: { value: " bob_c " } });
    expect(username.value).toBe("bob_c");
    fireEvent.change(screen.getByLabelText("Имя"), { target: { value: "   " } });
    expect(save).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Имя"), { target: { value: " Боб Б " } });
    fireEvent.change(screen.getByLabelText("О себе"), { target: { value: "  " } });
    expect(screen.getByText("2/160")).toBeTruthy();
    await act(async () => fireEvent.click(save));
    expect(update).toHaveBeenCalledExactlyOnceWith({ displayName: "Боб Б", username: "bob_c", bio: null });
    expect(toasts()).toEqual([["Профиль сохранён", "success"]]);
    expect(useSession.getState().me?.username).toBe("bob_c");
  });
});

describe("network and DNS", () => {
  function nativeDns(inForce: DnsMode, answer: DnsResolution = { addresses: ["10.0.0.7"], source: "doh" }) {
    const dns = {
      supported: true,
      setMode: vi.fn(async (mode: DnsMode) => {
        if (mode.mode === "custom" && !mode.url.startsWith("https:")) throw "custom DoH endpoint must use https";
        inForce = mode;
      }),
      resolve: vi.fn(async () => answer),
      status: vi.fn(async () => ({ mode: inForce, lastSource: null })),
    } satisfies DnsControl;
    return dns;
  }

  it("stores a chosen custom endpoint without applying it, says what stays in force, and applies it with «Применить»", async () => {
    const dns = nativeDns({ mode: "google" });
    show(<NetworkSection apiUrl="https://chat.vexo.test" />, setUp((p) => (p.dns = dns)));
    await screen.findByRole("button", { name: "Проверить" });
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: /Свой DoH-сервер/ })));
    expect(dns.setMode).not.toHaveBeenCalled();
    expect(useSettings.getState().dns).toEqual({ mode: "custom", url: "https://cloudflare-dns.com/dns-query" });
    expect(screen.getByRole("radio", { name: /Свой DoH-сервер/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("radio", { name: /Google Public DNS/ }).textContent).toContain("действует сейчас");
    expect(screen.getByTestId("dns-in-force").textContent).toBe("Сейчас действует: Google Public DNS. Выбранный режим ещё не применён.");

    const field = screen.getByLabelText("Адрес DoH JSON API");
    fireEvent.change(field, { target: { value: "http://127.0.0.1:8053/resolve" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Применить" })));
    expect(toasts()).toEqual([["custom DoH endpoint must use https", "error"]]);
    expect(useSettings.getState().dns).toEqual({ mode: "custom", url: "https://cloudflare-dns.com/dns-query" });
    expect(screen.getByTestId("dns-in-force")).toBeTruthy();

    fireEvent.change(field, { target: { value: "https://127.0.0.1:8053/resolve" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Применить" })));
    expect(dns.setMode).toHaveBeenLastCalledWith({ mode: "custom", url: "https://127.0.0.1:8053/resolve" });
    expect(useSettings.getState().dns).toEqual({ mode: "custom", url: "https://127.0.0.1:8053/resolve" });
    expect(screen.queryByTestId("dns-in-force")).toBeNull();
    expect(toasts().at(-1)).toEqual(["Настройки DNS применены", "success"]);
  });

  it("shows the mode in force when the stored custom endpoint was refused at start", async () => {
    useSettings.getState().setDns({ mode: "custom", url: "http://stale.example/resolve" });
    show(<NetworkSection apiUrl="https://chat.vexo.test" />, setUp((p) => (p.dns = nativeDns({ mode: "google" }))));
    expect((await screen.findByTestId("dns-in-force")).textContent).toContain("Сейчас действует: Google Public DNS");
    expect((screen.getByLabelText("Адрес DoH JSON API") as HTMLInputElement).value).toBe("http://stale.example/resolve");
  });

  it.each([
    ["doh", "10.0.0.7 · DoH"],
    ["cache", "10.0.0.7 · кэш DoH"],
    ["system", "10.0.0.7 · системный"],
    ["systemFallback", "10.0.0.7 · системный (DoH недоступен)"],
    ["literal", "10.0.0.7 · IP-адрес"],
  ] as const)("labels a %s answer: %s", async (source, line) => {
    const dns = nativeDns({ mode: "google" }, { addresses: ["10.0.0.7"], source });
    show(<NetworkSection apiUrl="https://chat.vexo.test:8443" />, setUp((p) => (p.dns = dns)));
    expect(screen.getByText("Разрешить адрес chat.vexo.test")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Проверить" })));
    expect(dns.resolve).toHaveBeenCalledWith("chat.vexo.test");
    expect(screen.getByTestId("dns-result").textContent).toBe(line);
  });

  it("offers nothing to choose in the browser", () => {
    show(<NetworkSection apiUrl="https://chat.vexo.test" />, setUp());
    expect(screen.getByText(/Управление DNS доступно в приложении/)).toBeTruthy();
    for (const radio of screen.getAllByRole("radio")) expect(radio).toHaveProperty("disabled", true);
    expect(screen.queryByLabelText("Адрес DoH JSON API")).toBeNull();
    expect(screen.queryByRole("button", { name: "Проверить" })).toBeNull();
  });
});

describe("calls and camera", () => {
  it("keeps showing the stored voice processing in music mode and says what the mode changes", () => {
    useSettings.getState().set("audio", { noiseSuppression: true, echoCancellation: false, autoGainControl: true, hifi: true });
    show(<CallsSection />, setUp());
    const state = (name: string) => screen.getByRole("switch", { name }).getAttribute("aria-checked");
    expect([state("Шумоподавление"), state("Эхоподавление"), state("Автоусиление")]).toEqual(["true", "false", "true"]);
    expect(screen.getByTestId("music-mode-note").textContent).toBe(MUSIC_MODE_NOTE);
    fireEvent.click(screen.getByRole("switch", { name: "Музыкальный режим" }));
    expect(useSettings.getState().audio).toEqual({ noiseSuppression: true, echoCancellation: false, autoGainControl: true, hifi: false });
    expect(screen.queryByTestId("music-mode-note")).toBeNull();
  });

  it("lists devices without the default entry and names hidden labels by the chooser's title", () => {
    const device = (kind: MediaDeviceKind, deviceId: string, label = "") => ({ kind, deviceId, label, groupId: "" }) as MediaDeviceInfo;
    const devices = [device("videoinput", "default"), device("videoinput", "a"), device("videoinput", ""), device("audioinput", "m", "USB"), device("videoinput", "b")];
    expect(deviceOptions(devices, "videoinput", "Камера")).toEqual([
      { id: null, label: "По умолчанию" },
      { id: "a", label: "Камера 1" },
      { id: "b", label: "Камера 2" },
    ]);
    expect(deviceOptions(devices, "audioinput", "Микрофон").map((o) => o.label)).toEqual(["По умолчанию", "USB"]);
  });
});

describe("chats", () => {
  it("clears the stored plaintexts only once confirmed, after warning what cannot come back", async () => {
    const db = new LocalDb("settings-cache", { indexedDB: new IDBFactory(), IDBKeyRange });
    await (await db.tables()).decrypted.put({ id: "m1", doriId: "d1", createdAt: "2026-01-01T10:00:00Z", sealed: "c2VhbGVk", nonce: "bm9uY2U" });
    const built = setUp(undefined, db);
    const invalidate = vi.spyOn(built.queryClient, "invalidateQueries");
    show(<ChatsSection />, built);

    fireEvent.click(screen.getByRole("button", { name: "Очистить" }));
    const declined = await screen.findByRole("dialog", { name: "Очистить кэш?" });
    expect(within(declined).getByText(CLEAR_CACHE_WARNING)).toBeTruthy();
    await act(async () => fireEvent.click(within(declined).getByRole("button", { name: "Отмена" })));
    expect(await (await db.tables()).decrypted.count()).toBe(1);
    expect(invalidate).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    fireEvent.click(screen.getByRole("button", { name: "Очистить" }));
    const confirm = await screen.findByRole("dialog", { name: "Очистить кэш?" });
    await act(async () => fireEvent.click(within(confirm).getByRole("button", { name: "Очистить" })));
    await vi.waitFor(() => expect(toasts()).toEqual([["Кэш очищен", "success"]]));
    expect(await (await db.tables()).decrypted.count()).toBe(0);
    expect(invalidate).toHaveBeenCalledOnce();
  });
});

describe("privacy", () => {
  it("sends one change of the last-seen switch at a time and shows the server's value", async () => {
    const built = setUp();
    let answer!: (me: typeof fixtures.me) => void;
    const update = vi.spyOn(built.api.me, "update").mockImplementation(() => new Promise((done) => (answer = done)));
    show(<PrivacySection />, built);
    const toggle = screen.getByRole("switch", { name: "Скрывать время визита и «в сети»" });
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    expect(update).toHaveBeenCalledOnce();
    expect(update).toHaveBeenCalledWith({ hideLastSeen: true });
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    await act(async () => answer({ ...fixtures.me, hideLastSeen: true }));
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(useSession.getState().me?.hideLastSeen).toBe(true);
  });
});

describe("notifications", () => {
  it("keeps the switch off when the system refuses", async () => {
    useSettings.getState().setNotifications(false);
    show(<NotificationsSection />, setUp((p) => (p.notifications.request = async () => false)));
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: "Показывать уведомления" })));
    expect(useSettings.getState().notifications).toBe(false);
    expect(screen.getByRole("switch", { name: "Показывать уведомления" }).getAttribute("aria-checked")).toBe("false");
    expect(toasts()).toEqual([["Разрешите уведомления в настройках системы", "error"]]);
  });
});

describe("account", () => {
  it("unlinks only Google and says so when the server refuses", async () => {
    const built = setUp();
    const unlink = vi
      .spyOn(built.api.me, "unlinkGoogle")
      .mockRejectedValueOnce(new ApiError({ status: 404, code: "not_found", message: "google is not linked" }))
      .mockResolvedValueOnce(undefined);
    show(<AccountSection />, built);
    expect(screen.getByText("Привязан — можно входить через Google")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Отвязать" })));
    expect(toasts()).toEqual([["Не найдено", "error"]]);
    expect(useSession.getState().me?.linkedProviders).toEqual(["google"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Отвязать" })));
    expect(unlink).toHaveBeenCalledTimes(2);
    expect(useSession.getState().me).toMatchObject({ linkedProviders: [], email: fixtures.me.email });
    expect(screen.getByText("Не привязан")).toBeTruthy();
  });

  it("asks for the word in any case and keeps the session when the deletion fails", async () => {
    const built = setUp();
    const remove = vi.spyOn(built.api.me, "remove").mockRejectedValue(new ApiError({ status: 503, code: "internal", message: "down" }));
    const signOut = vi.spyOn(built, "signOut");
    show(<AccountSection />, built);
    fireEvent.click(screen.getByRole("button", { name: "Удалить" }));
    const forever = screen.getByRole("button", { name: "Удалить навсегда" });
    fireEvent.change(screen.getByLabelText("Подтверждение удаления"), { target: { value: "удалит" } });
    expect(forever).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByLabelText("Подтверждение удаления"), { target: { value: "  удалить " } });
    expect(forever).toHaveProperty("disabled", false);
    await act(async () => fireEvent.click(forever));
    expect(remove).toHaveBeenCalledOnce();
    expect(signOut).not.toHaveBeenCalled();
    expect(toasts()).toEqual([["Что-то пошло не так", "error"]]);
    expect(useSession.getState().status).toBe("ready");
  });
});

describe("updates", () => {
  it.each<[UpdateState, string]>([
    [{ status: "checking" }, "Проверяем…"],
    [{ status: "none" }, "У вас последняя версия"],
    [{ status: "idle" }, "Проверка обновлений"],
    [{ status: "available", version: "0.4.0", notes: null, action: "install" }, "Доступна версия 0.4.0"],
    [{ status: "downloading", version: "0.4.0", progress: 0.426 }, "Загрузка 0.4.0 · 43%"],
    [{ status: "downloading", version: "0.4.0", progress: null }, "Загрузка 0.4.0 · …"],
    [{ status: "ready", version: "0.4.0" }, "Обновление установлено, перезапуск…"],
    [{ status: "error", message: "signature mismatch" }, "Не удалось проверить обновления"],
  ])("heads %j with %s", (update, heading) => {
    useApp.getState().setUpdate(update);
    expect(updateHeading(useApp.getState().update)).toBe(heading);
  });
});
