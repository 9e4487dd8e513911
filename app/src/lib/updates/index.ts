import type { AppConfig } from "@vexo/shared";
import { platform } from "@/platform";
import { useSettings } from "@/stores/settings";
import { APP_VERSION } from "../config";
import { services } from "../services/accessor";
import { createUpdateFlow, isBelowMinimum } from "./update-flow";
import { shellUpdater } from "./shell-updater";

export { CHECK_EVERY_MS, createUpdateFlow, isBelowMinimum, type UpdateFlow, type UpdateFlowDeps } from "./update-flow";
export { shellUpdater, type FoundUpdate, type InstallEvent, type ShellUpdater } from "./shell-updater";

// The page's one update flow, over the composition root's REST client and the platform.
const flow = createUpdateFlow({
  fetchConfig: () => services().api.app.config(),
  host: () => platform(),
  updater: shellUpdater,
  openUrl: (url) => platform().openUrl(url),
  reload: () => window.location.reload(),
  autoUpdate: () => useSettings.getState().autoUpdate,
  appVersion: APP_VERSION,
});

export const { startUpdateChecks, loadAppConfig, applyAppConfig, checkForUpdates, installUpdate } = flow;

/** True when the configuration asks for a newer build than this one. */
export function updateRequired(config: AppConfig | null): boolean {
  return isBelowMinimum(config, APP_VERSION);
}
