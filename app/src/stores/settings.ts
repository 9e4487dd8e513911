import { create } from "zustand";
import { persist, type PersistStorage, type StorageValue } from "zustand/middleware";
import type { DnsMode } from "@/platform";

// Device-local preferences. They live in this web view's local storage and never go to the
// server.

export type ThemePreference = "system" | "light" | "dark";
export type Accent = "violet" | "blue" | "green" | "orange" | "pink";
export type FontSize = "sm" | "md" | "lg";
export type CameraResolution = "720p" | "1080p" | "1440p";
export type CameraFps = 30 | 60 | 120;

export interface CameraSettings {
  resolution: CameraResolution;
  fps: CameraFps;
}

export interface AudioProcessing {
  noiseSuppression: boolean;
  echoCancellation: boolean;
  autoGainControl: boolean;
  /** Music mode: stereo, no voice processing. */
  hifi: boolean;
}

/** A device id per kind; null is the system's default device. */
export interface MediaDevicesChoice {
  microphone: string | null;
  camera: string | null;
  speaker: string | null;
}

export interface SettingsValues {
  theme: ThemePreference;
  accent: Accent;
  fontSize: FontSize;
  dns: DnsMode;
  notifications: boolean;
  messagePreview: boolean;
  sendOnEnter: boolean;
  incognito: boolean;
  hideTyping: boolean;
  messageSound: boolean;
  ringtone: boolean;
  autoDownload: boolean;
  autoUpdate: boolean;
  sidebarCollapsed: boolean;
  camera: CameraSettings;
  audio: AudioProcessing;
  devices: MediaDevicesChoice;
}

export interface SettingsActions {
  /** Replaces one top-level key; a nested record is always replaced whole. */
  set<K extends keyof SettingsValues>(key: K, value: SettingsValues[K]): void;
  setTheme(theme: ThemePreference): void;
  setDns(dns: DnsMode): void;
  setNotifications(on: boolean): void;
  setMessagePreview(on: boolean): void;
  setSendOnEnter(on: boolean): void;
}

export type SettingsState = SettingsValues & SettingsActions;

export const SETTINGS_KEY = "vexo.settings";
export const SETTINGS_VERSION = 1;

/** Defaults, in the order the stored record lists its keys. */
const DEFAULTS: SettingsValues = {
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
};
export const DEFAULT_SETTINGS: Readonly<SettingsValues> = Object.freeze(DEFAULTS);

const SETTING_KEYS = Object.keys(DEFAULT_SETTINGS) as Array<keyof SettingsValues>;

function valuesOf(state: SettingsValues): SettingsValues {
  const values: Record<string, unknown> = {};
  for (const key of SETTING_KEYS) values[key] = state[key];
  return values as unknown as SettingsValues;
}

/**
 * Local storage behind the store. Stored text that is not JSON, or of another version, reads as
 * nothing (there is no migration); storage that cannot be used leaves the store in memory.
 */
const settingsStorage: PersistStorage<SettingsValues> = {
  getItem(name) {
    let text: string | null;
    try {
      text = localStorage.getItem(name);
    } catch {
      return null;
    }
    if (text === null) return null;
    let stored: unknown;
    try {
      stored = JSON.parse(text);
    } catch {
      return null;
    }
    if (typeof stored !== "object" || stored === null) return null;
    const { state, version } = stored as { state?: unknown; version?: unknown };
    if (version !== SETTINGS_VERSION || typeof state !== "object" || state === null) return null;
    return { state: state as SettingsValues, version: SETTINGS_VERSION };
  },
  setItem(name, value: StorageValue<SettingsValues>) {
    try {
      localStorage.setItem(name, JSON.stringify({ state: value.state, version: value.version }));
    } catch {
      // No usable storage: the settings last for this page load.
    }
  },
  removeItem(name) {
    try {
      localStorage.removeItem(name);
    } catch {
      // As above.
    }
  },
};

/** Each stored top-level key replaces its default whole; keys the record lacks keep theirs. */
function mergeStored(stored: unknown, current: SettingsState): SettingsState {
  if (typeof stored !== "object" || stored === null) return current;
  const merged: SettingsState = { ...current };
  const record = merged as unknown as Record<string, unknown>;
  for (const key of SETTING_KEYS) {
    if (Object.hasOwn(stored, key)) record[key] = (stored as Record<string, unknown>)[key];
  }
  return merged;
}

export const useSettings = create<SettingsState>()(
  persist(
    (setState) => ({
      ...structuredClone(DEFAULT_SETTINGS),
      set: (key, value) => setState({ [key]: value } as Partial<SettingsState>),
      setTheme: (theme) => setState({ theme }),
      setDns: (dns) => setState({ dns }),
      setNotifications: (notifications) => setState({ notifications }),
      setMessagePreview: (messagePreview) => setState({ messagePreview }),
      setSendOnEnter: (sendOnEnter) => setState({ sendOnEnter }),
    }),
    {
      name: SETTINGS_KEY,
      version: SETTINGS_VERSION,
      storage: settingsStorage,
      partialize: valuesOf,
      merge: mergeStored,
    },
  ),
);
