import { afterEach, describe, expect, it, vi } from "vitest";

// The store reads local storage once, when the module is first imported; each case loads it
// afresh over the storage it sets up.
async function load(stored?: string) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem("vexo.settings", stored);
  return import("./settings");
}

const stored = (state: Record<string, unknown>, version: unknown = 1) => JSON.stringify({ state, version });

function readStored(): { state: Record<string, unknown>; version: number } {
  return JSON.parse(localStorage.getItem("vexo.settings") ?? "null") as {
    state: Record<string, unknown>;
    version: number;
  };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("settings at load", () => {
  it("a fresh install reads the defaults and writes nothing", async () => {
    const { useSettings } = await load();
    const { set, setTheme, setDns, setNotifications, setMessagePreview, setSendOnEnter, ...values } =
      useSettings.getState();
    expect(values).toEqual({
      theme: "system",
      accent: "violet",
      fontSize: "md",
      dns: { mode: "google" },
      notifications: true,
      messagePreview: true,
      sendOnEnter: true,
      incognito: false,
      hideTyping: false,
      messageSound: true,
      ringtone: true,
      autoDownload: true,
      autoUpdate: true,
      sidebarCollapsed: false,
      camera: { resolution: "1080p", fps: 30 },
      audio: { noiseSuppression: true, echoCancellation: true, autoGainControl: true, hifi: false },
      devices: { microphone: null, camera: null, speaker: null },
    });
    expect(localStorage.getItem("vexo.settings")).toBeNull();
  });

  it.each([
    { name: "another version", text: stored({ theme: "dark" }, 2) },
    { name: "no version", text: JSON.stringify({ state: { theme: "dark" } }) },
    { name: "text that is not JSON", text: "{theme: dark" },
    { name: "JSON that is not an object", text: "[1,2]" },
    { name: "a state that is not an object", text: stored("dark" as unknown as Record<string, unknown>) },
  ])("ignores $name entirely and leaves the text until the next change", async ({ text }) => {
    const { useSettings } = await load(text);
    expect(useSettings.getState().theme).toBe("system");
    expect(localStorage.getItem("vexo.settings")).toBe(text);
    useSettings.getState().setTheme("light");
    expect(readStored()).toMatchObject({ state: { theme: "light" }, version: 1 });
  });

  it("takes each stored key whole, keeps defaults for missing keys, and drops unknown ones", async () => {
    const text = stored({
      theme: "dark",
      audio: { noiseSuppression: false, echoCancellation: true, autoGainControl: true },
      bogus: 1,
    });
    const { useSettings } = await load(text);
    expect(localStorage.getItem("vexo.settings")).toBe(text);
    const state = useSettings.getState();
    expect(state.theme).toBe("dark");
    expect(state.audio).toEqual({ noiseSuppression: false, echoCancellation: true, autoGainControl: true });
    expect(state.audio).not.toHaveProperty("hifi");
    expect(state.accent).toBe("violet");
    expect(state).not.toHaveProperty("bogus");
  });

  it("keeps a stored value outside its type's values", async () => {
    const { useSettings } = await load(stored({ fontSize: "xl" }));
    expect(useSettings.getState().fontSize).toBe("xl");
  });

  it("does not share nested defaults between loads", async () => {
    const first = await load();
    first.useSettings.getState().devices.camera = "mutated";
    const second = await load();
    expect(second.useSettings.getState().devices.camera).toBeNull();
    expect(second.DEFAULT_SETTINGS.devices.camera).toBeNull();
  });
});

describe("settings changes", () => {
  it("changing accent rewrites the whole stored object in key order", async () => {
    const { useSettings, DEFAULT_SETTINGS } = await load(stored({ theme: "dark" }));
    useSettings.getState().set("accent", "pink");
    const { state, version } = readStored();
    expect(version).toBe(1);
    expect(Object.keys(state)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(state).toEqual({ ...DEFAULT_SETTINGS, theme: "dark", accent: "pink" });
  });

  it("replaces a nested record whole", async () => {
    const { useSettings } = await load();
    useSettings.getState().set("devices", { microphone: "mic-2", camera: null, speaker: null });
    useSettings.getState().set("camera", { resolution: "720p", fps: 60 });
    expect(readStored().state).toMatchObject({
      devices: { microphone: "mic-2", camera: null, speaker: null },
      camera: { resolution: "720p", fps: 60 },
    });
  });

  it.each([
    { setter: "setTheme", key: "theme", value: "dark" },
    { setter: "setDns", key: "dns", value: { mode: "custom", url: "https://dns.example/resolve" } },
    { setter: "setNotifications", key: "notifications", value: false },
    { setter: "setMessagePreview", key: "messagePreview", value: false },
    { setter: "setSendOnEnter", key: "sendOnEnter", value: false },
  ] as const)("$setter replaces $key and writes at once", async ({ setter, key, value }) => {
    const { useSettings } = await load();
    (useSettings.getState()[setter] as (v: unknown) => void)(value);
    expect(useSettings.getState()[key]).toEqual(value);
    expect(readStored().state[key]).toEqual(value);
  });

  it("never stores the setters", async () => {
    const { useSettings } = await load();
    useSettings.getState().setTheme("light");
    expect(Object.values(readStored().state).some((v) => typeof v === "function")).toBe(false);
    expect(localStorage.getItem("vexo.settings")).not.toContain("setTheme");
  });

  it("works in memory when local storage refuses writes", async () => {
    const { useSettings } = await load();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => useSettings.getState().setTheme("dark")).not.toThrow();
    expect(useSettings.getState().theme).toBe("dark");
  });

  it("works in memory when local storage cannot be read at all", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const { useSettings } = await load();
    expect(useSettings.getState().theme).toBe("system");
    useSettings.getState().setTheme("dark");
    expect(useSettings.getState().theme).toBe("dark");
  });
});
