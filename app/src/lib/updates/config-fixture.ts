import type { AppConfig } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";

/** A configuration that asks for nothing (no versions, notes or announcement), with changes. */
export const appConfig = (change: Partial<AppConfig> = {}): AppConfig => ({
  ...fixtures.appConfig,
  latestVersion: null,
  minVersion: null,
  releaseNotes: null,
  announcement: null,
  ...change,
});
