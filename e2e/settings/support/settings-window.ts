import type { AuthTokens, Me } from "../../../packages/shared/src";
import type { SettingsSection } from "../../../app/src/stores/ui";
import type { SettingsValues } from "../../../app/src/stores/settings";

/** What the test page needs to be one signed-in user of a development server. */
export interface SettingsPageConfig {
  apiUrl: string;
  wsUrl: string;
  tokens: AuthTokens;
  me: Me;
  dbName: string;
  deviceId: string;
}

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
