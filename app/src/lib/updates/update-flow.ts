import { compareVersions, type AppConfig } from "@vexo/shared";
import type { OsName } from "@/platform";
import { useApp, type UpdateState } from "@/stores/app";
import type { FoundUpdate, ShellUpdater } from "./shell-updater";

export const CHECK_EVERY_MS = 21_600_000;
/** How long the shell's updater may take to read its manifest. */
export const UPDATER_CHECK_TIMEOUT_MS = 20_000;

export interface UpdateFlowDeps {
  /** `GET /v1/app/config`, validated (nothing for an empty answer); rejects on any failure. */
  fetchConfig(): Promise<AppConfig | null | undefined>;
  /** The host: in the desktop shell or in a browser, and on which system. */
  host(): { kind: "native" | "web"; os: OsName };
  updater(): ShellUpdater;
  openUrl(url: string): Promise<void>;
  reload(): void;
  autoUpdate(): boolean;
  appVersion: string;
  setInterval?: (run: () => void, ms: number) => unknown;
}

export interface UpdateFlow {
  startUpdateChecks(): void;
  loadAppConfig(): Promise<AppConfig | null>;
  applyAppConfig(config: AppConfig): void;
  checkForUpdates(): Promise<void>;
  installUpdate(): Promise<void>;
}

const DESKTOP: readonly OsName[] = ["macos", "windows", "linux"];

/** True when the configuration names a minimum version above this build's. */
export function isBelowMinimum(config: AppConfig | null, appVersion: string): boolean {
  return !!config?.minVersion && compareVersions(appVersion, config.minVersion) < 0;
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

const busy = (update: UpdateState) => update.status === "downloading" || update.status === "ready";

export function createUpdateFlow(deps: UpdateFlowDeps): UpdateFlow {
  let timer: unknown = null;
  let pending: FoundUpdate | null = null;
  const store = () => useApp.getState();
  const desktop = () => {
    const { kind, os } = deps.host();
    return kind === "native" && DESKTOP.includes(os);
  };

  // The forced-update rule asks for a check; the load a check makes itself leaves it out, so
  // below the minimum off the desktop one trigger leads to one check, not a loop of them.
  const load = async (applyRule: boolean): Promise<AppConfig | null> => {
    try {
      const config = await deps.fetchConfig();
      if (!config) return store().config;
      if (applyRule) applyAppConfig(config);
      else store().setConfig(config);
      return config;
    } catch {
      return store().config;
    }
  };

  const loadAppConfig = () => load(true);

  const applyAppConfig = (config: AppConfig) => {
    store().setConfig(config);
    if (isBelowMinimum(config, deps.appVersion)) void checkForUpdates();
  };

  // An answer that arrives once an installation has begun no longer says where things stand.
  const settle = (update: UpdateState) => {
    if (!busy(store().update)) store().setUpdate(update);
  };

  const checkForUpdates = async () => {
    if (busy(store().update)) return;
    store().setUpdate({ status: "checking" });
    try {
      if (desktop()) {
        const found = await deps.updater().check(UPDATER_CHECK_TIMEOUT_MS);
        if (busy(store().update)) return;
        pending = found;
        if (!found) return settle({ status: "none" });
        settle({
          status: "available",
          version: found.version,
          notes: found.notes ?? store().config?.releaseNotes ?? null,
          action: "install",
        });
        return;
      }
      const config = await load(false);
      if (!config?.latestVersion || compareVersions(config.latestVersion, deps.appVersion) <= 0) {
        return settle({ status: "none" });
      }
      const { kind, os } = deps.host();
      if (kind === "web") {
        return settle({ status: "available", version: config.latestVersion, notes: config.releaseNotes, action: "reload" });
      }
      const url = os === "android" ? config.downloads.android : undefined;
      settle({
        status: "available",
        version: config.latestVersion,
        notes: config.releaseNotes,
        action: "download",
        ...(url ? { url } : {}),
      });
    } catch (error) {
      settle({ status: "error", message: failureText(error, "Не удалось проверить обновления") });
    }
  };

  const installUpdate = async () => {
    const update = store().update;
    if (update.status !== "available") return;
    try {
      if (update.action === "reload") return deps.reload();
      if (update.action === "download") {
        if (update.url) await deps.openUrl(update.url);
        return;
      }
      const chosen = pending;
      if (!chosen) return;
      const version = update.version;
      store().setUpdate({ status: "downloading", version, progress: 0 });
      let total: number | null = null;
      let received = 0;
      let shown = 0;
      await deps.updater().downloadAndInstall(chosen, (event) => {
        if (event.event === "started") total = event.contentLength;
        if (event.event !== "progress") return;
        received += event.chunkLength;
        const progress = total ? Math.min(1, received / total) : null;
        // One event per received piece: the strip is told only when the figure moves a step.
        const step = progress === null ? -1 : Math.floor(progress * 1000);
        if (step === shown) return;
        shown = step;
        store().setUpdate({ status: "downloading", version, progress });
      });
      store().setUpdate({ status: "ready", version });
      pending = null;
      await deps.updater().restart();
    } catch (error) {
      store().setUpdate({ status: "error", message: failureText(error, "Не удалось установить обновление") });
    }
  };

  const startUpdateChecks = () => {
    if (timer !== null) return;
    void loadAppConfig().finally(() => {
      if (deps.autoUpdate()) void checkForUpdates();
    });
    const every = deps.setInterval ?? ((run: () => void, ms: number) => setInterval(run, ms));
    timer = every(() => {
      void loadAppConfig();
      if (deps.autoUpdate()) void checkForUpdates();
    }, CHECK_EVERY_MS);
  };

  return { startUpdateChecks, loadAppConfig, applyAppConfig, checkForUpdates, installUpdate };
}
