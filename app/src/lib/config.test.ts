import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Platform, SecureStore } from "@/platform";

// The addresses are fixed when the module loads, so each case loads it afresh.
async function loadConfig(buildSetting: string, entries: Record<string, string> = {}) {
  vi.resetModules();
  vi.stubEnv("VITE_VEXO_API_URL", buildSetting);
  localStorage.clear();
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  return import("./config");
}

async function withSecureStore(store: SecureStore) {
  const { initPlatform } = await import("@/platform");
  await initPlatform({ secureStore: store } as unknown as Platform);
}

function fakeSecureStore(fail = false) {
  return {
    get: vi.fn(async () => null),
    set: vi.fn(async () => undefined),
    delete: vi.fn(async () => {
      if (fail) throw new Error("keychain locked");
    }),
  } satisfies SecureStore;
}

let reload: ReturnType<typeof vi.fn>;

beforeEach(() => {
  reload = vi.fn();
  vi.stubGlobal("location", { ...window.location, reload });
});

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe("server address values", () => {
  it("an empty build setting talks to the development server on this machine", async () => {
    const config = await loadConfig("");
    expect(config.DEFAULT_API_URL).toBe("http://127.0.0.1:3000");
    expect(config.API_URL).toBe("http://127.0.0.1:3000");
    expect(config.WS_URL).toBe("ws://127.0.0.1:3000/v1/ws");
    expect(config.USING_CUSTOM_SERVER).toBe(false);
    expect(config.APP_VERSION).toBe("0.3.0");
  });

  it("a release build's public default, overridden by a stored address", async () => {
    const config = await loadConfig("https://api.vexo.example/", {
      "vexo.apiUrl": "https://chat.example.org/",
    });
    expect(config.DEFAULT_API_URL).toBe("https://api.vexo.example");
    expect(config.API_URL).toBe("https://chat.example.org");
    expect(config.WS_URL).toBe("wss://chat.example.org/v1/ws");
    expect(config.USING_CUSTOM_SERVER).toBe(true);
  });

  it("drops a stale LAN address once under a public default", async () => {
    const config = await loadConfig("https://api.vexo.example", { "vexo.apiUrl": "http://192.168.1.20:3000" });
    expect(config.API_URL).toBe("https://api.vexo.example");
    expect(localStorage.getItem("vexo.apiUrl")).toBeNull();
  });
});

describe("changeApiUrl", () => {
  it.each([
    {
      name: "a new address is stored and kept even when private",
      value: "http://192.168.1.20:3000",
      apiUrl: "http://192.168.1.20:3000",
      lanKept: "1",
    },
    { name: "null clears both entries", value: null, apiUrl: null, lanKept: null },
    { name: "an empty text clears both entries", value: "", apiUrl: null, lanKept: null },
    { name: "the default clears both entries", value: "https://api.vexo.example", apiUrl: null, lanKept: null },
  ])("$name and reloads", async ({ value, apiUrl, lanKept }) => {
    const config = await loadConfig("https://api.vexo.example", {
      "vexo.apiUrl": "https://old.example.org",
      "vexo.apiUrl.lanKept": "1",
    });
    await withSecureStore(fakeSecureStore());
    await config.changeApiUrl(value);
    expect(localStorage.getItem("vexo.apiUrl")).toBe(apiUrl);
    expect(localStorage.getItem("vexo.apiUrl.lanKept")).toBe(lanKept);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("deletes the stored session before switching to another server", async () => {
    const config = await loadConfig("https://api.vexo.example");
    const store = fakeSecureStore();
    await withSecureStore(store);
    await config.changeApiUrl("https://chat.example.org");
    expect(store.delete).toHaveBeenCalledWith("refresh_token");
    expect(store.delete.mock.invocationCallOrder[0]).toBeLessThan(reload.mock.invocationCallOrder[0] ?? 0);
  });

  it("keeps the session when the server in use stays the same", async () => {
    const config = await loadConfig("https://api.vexo.example", { "vexo.apiUrl": "https://chat.example.org" });
    const store = fakeSecureStore();
    await withSecureStore(store);
    await config.changeApiUrl("https://chat.example.org");
    expect(store.delete).not.toHaveBeenCalled();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("leaves the address as it was when the session cannot be deleted", async () => {
    const config = await loadConfig("https://api.vexo.example", { "vexo.apiUrl": "https://old.example.org" });
    await withSecureStore(fakeSecureStore(true));
    await expect(config.changeApiUrl("https://chat.example.org")).rejects.toThrow("keychain locked");
    expect(localStorage.getItem("vexo.apiUrl")).toBe("https://old.example.org");
    expect(localStorage.getItem("vexo.apiUrl.lanKept")).toBeNull();
    expect(reload).not.toHaveBeenCalled();
  });

  it("does nothing at all when storage refuses the change", async () => {
    const config = await loadConfig("https://api.vexo.example");
    const store = fakeSecureStore();
    await withSecureStore(store);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    try {
      await config.changeApiUrl("https://chat.example.org");
    } finally {
      setItem.mockRestore();
    }
    expect(store.delete).not.toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
  });
});
