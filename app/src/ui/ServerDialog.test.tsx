import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Platform, SecureStore } from "@/platform";

const PUBLIC_DEFAULT = "https://api.vexo.example";
const ERROR = "Укажите адрес вида https://chat.example.com";

let reload: ReturnType<typeof vi.fn>;
let secureStore: SecureStore & { delete: ReturnType<typeof vi.fn> };

// The server address is fixed when its module loads, so every case loads the button afresh
// over the storage it sets up.
async function mount(stored: Record<string, string> = {}) {
  vi.resetModules();
  vi.stubEnv("VITE_VEXO_API_URL", PUBLIC_DEFAULT);
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  const { initPlatform } = await import("@/platform");
  await initPlatform({ secureStore } as unknown as Platform);
  const { ServerButton } = await import("./ServerDialog");
  render(<ServerButton />);
}

const field = () => screen.getByLabelText("URL API") as HTMLInputElement;

async function openDialog(name: RegExp | string = /^Сервер: /) {
  fireEvent.click(screen.getByRole("button", { name }));
  await screen.findByRole("dialog");
}

async function save(text: string) {
  fireEvent.change(field(), { target: { value: text } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Сохранить" })));
}

// The first load transforms the dialog's whole module graph; later loads reuse that work.
beforeAll(async () => {
  await import("./ServerDialog");
}, 30_000);

beforeEach(() => {
  reload = vi.fn();
  vi.stubGlobal("location", { ...window.location, reload });
  secureStore = { get: vi.fn(async () => null), set: vi.fn(async () => undefined), delete: vi.fn(async () => undefined) };
});

afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("ServerButton", { timeout: 15_000 }, () => {
  it("shows the host and port in use, and the dialog's texts", async () => {
    await mount({ "vexo.apiUrl": "http://192.168.1.20:3000", "vexo.apiUrl.lanKept": "1" });
    await openDialog("Сервер: 192.168.1.20:3000");
    expect(screen.getByRole("dialog", { name: "Адрес сервера" })).toBeTruthy();
    expect(screen.getByText("Куда подключается приложение")).toBeTruthy();
    expect(field().value).toBe("http://192.168.1.20:3000");
    expect(field().placeholder).toBe("https://chat.example.com");
    expect(field().getAttribute("autocapitalize")).toBe("off");
    expect(field().getAttribute("spellcheck")).toBe("false");
    expect(screen.getByText("После смены адреса приложение перезапустится, понадобится войти заново")).toBeTruthy();
    expect(screen.getByRole("button", { name: "По умолчанию" })).toBeTruthy();
  });

  it("offers no way back to the default while the default is in use", async () => {
    await mount();
    await openDialog("Сервер: api.vexo.example");
    expect(screen.queryByRole("button", { name: "По умолчанию" })).toBeNull();
  });

  it.each([
    { what: "a bare host name", text: "chat.example.org" },
    { what: "another scheme", text: "ftp://chat.example.org" },
    { what: "an empty field", text: "   " },
  ])("refuses $what with the example, storing nothing", async ({ text }) => {
    await mount();
    await openDialog();
    await save(text);
    expect(screen.getByRole("alert").textContent).toBe(ERROR);
    expect(localStorage.getItem("vexo.apiUrl")).toBeNull();
    expect(reload).not.toHaveBeenCalled();
    // Typing again clears the error.
    fireEvent.change(field(), { target: { value: "https://" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    { what: "a path and a trailing slash keep only the origin", text: " https://Chat.Example.org:8443/api/v1/ ", stored: "https://chat.example.org:8443" },
    { what: "the default port is dropped", text: "https://chat.example.org:443/", stored: "https://chat.example.org" },
    { what: "the build's default removes the entry", text: `${PUBLIC_DEFAULT}/`, stored: null },
  ])("saving: $what, then the page reloads", async ({ text, stored }) => {
    await mount({ "vexo.apiUrl": "https://old.example.org", "vexo.apiUrl.lanKept": "1" });
    await openDialog();
    await save(text);
    expect(localStorage.getItem("vexo.apiUrl")).toBe(stored);
    expect(reload).toHaveBeenCalledTimes(1);
    // The session of the old server is not offered to the new one.
    expect(secureStore.delete).toHaveBeenCalledWith("refresh_token");
  });

  it("goes back to the default with its own button", async () => {
    await mount({ "vexo.apiUrl": "https://old.example.org", "vexo.apiUrl.lanKept": "1" });
    await openDialog();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "По умолчанию" })));
    expect(localStorage.getItem("vexo.apiUrl")).toBeNull();
    expect(localStorage.getItem("vexo.apiUrl.lanKept")).toBeNull();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("stays open without reloading when storage refuses the address", async () => {
    await mount();
    await openDialog();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await save("https://chat.example.org");
    expect(reload).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Адрес сервера" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Сохранить" })).toHaveProperty("disabled", false);
  });

  it("shows why when the old session cannot be deleted, and keeps the address", async () => {
    await mount();
    secureStore.delete.mockRejectedValue(new Error("keychain is locked"));
    await openDialog();
    await save("https://chat.example.org");
    expect(screen.getByRole("alert").textContent).toBe("keychain is locked");
    expect(localStorage.getItem("vexo.apiUrl")).toBeNull();
    expect(reload).not.toHaveBeenCalled();
  });

  it("keeps the typed text when closed without saving", async () => {
    await mount();
    await openDialog();
    fireEvent.change(field(), { target: { value: "https://half.typed" } });
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await openDialog();
    expect(field().value).toBe("https://half.typed");
  });

  it.each([
    { text: "http://chat.example.org", warned: true },
    { text: "http://10.example.com:3000", warned: true },
    { text: "http://localhost.example.com", warned: true },
    { text: "http://[::ffff:7f00:1]", warned: true },
    { text: "http://192.168.1.5:3000", warned: false },
    { text: "http://localhost:3000", warned: false },
    { text: "http://[fd12::1]", warned: false },
    { text: "https://chat.example.org", warned: false },
    { text: "chat.example.org", warned: false },
  ])("$text: warned of plain text on the wire $warned", async ({ text, warned }) => {
    await mount();
    await openDialog();
    fireEvent.change(field(), { target: { value: text } });
    expect(screen.queryByText(/Соединение не зашифровано/) !== null).toBe(warned);
  });
});
