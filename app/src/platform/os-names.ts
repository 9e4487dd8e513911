import type { OsName } from "./types";

/** The shell's operating-system platform names the page knows; any other reads as Linux. */
export const OS_NAMES: Readonly<Record<string, OsName>> = {
  macos: "macos",
  windows: "windows",
  linux: "linux",
  android: "android",
  ios: "ios",
};

export function osFromShell(name: string): OsName {
  return Object.hasOwn(OS_NAMES, name) ? (OS_NAMES[name] ?? "linux") : "linux";
}

/** How each system is named in a device name. */
export const OS_LABELS: Readonly<Record<OsName, string>> = {
  macos: "macOS",
  windows: "Windows",
  linux: "Linux",
  android: "Android",
  ios: "iOS",
  web: "Web",
};
