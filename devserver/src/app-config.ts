import type { AppConfig } from "@vexo/shared";

/** Nothing to update to and registration open; download links point back at this server. */
export function defaultAppConfig(publicUrl: string): AppConfig {
  return {
    latestVersion: null,
    minVersion: null,
    releaseNotes: null,
    announcement: null,
    registrationOpen: true,
    downloads: {
      "macos-arm64": `${publicUrl}/download/macos-arm64`,
      "macos-x64": `${publicUrl}/download/macos-x64`,
      windows: `${publicUrl}/download/windows`,
      android: `${publicUrl}/download/android`,
    },
  };
}
