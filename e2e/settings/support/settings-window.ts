import type { SettingsSection } from "../../../app/src/stores/ui";
import type { SettingsValues } from "../../../app/src/stores/settings";

import type { SignedInPageConfig } from "../../web/support/signed-in-page";

export type SettingsPageConfig = SignedInPageConfig;

export interface SettingsPage {
  start(config: SettingsPageConfig): Promise<void>;
  open(section?: SettingsSection): void;
  /** The settings as the store holds them now. */
  settings(): SettingsValues;
}

declare global {
  interface Window {
    settingsPage: SettingsPage;
    settingsReady: boolean;
  }
}

export {};
