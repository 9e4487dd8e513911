import type { AppConfig } from "@vexo/shared";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OsName } from "@/platform";
import { useApp } from "@/stores/app";
import type { FoundUpdate, InstallEvent, ShellUpdater } from "./shell-updater";
import { appConfig } from "./config-fixture";
import { CHECK_EVERY_MS, createUpdateFlow, isBelowMinimum, UPDATER_CHECK_TIMEOUT_MS } from "./update-flow";

const initial = useApp.getState();
afterEach(() => {
  useApp.setState(initial, true);
  vi.useRealTimers();
});

const config = appConfig;

const found = (version = "0.4.0", notes: string | null = "Быстрее"): FoundUpdate => ({
  rid: 7,
  version,
  currentVersion: "0.3.0",
  notes,
});

/** A shell updater whose answers the test gives; each install is held until released. */
function fakeUpdater() {
  const checks: Array<{ resolve: (update: FoundUpdate | null) => void; reject: (error: unknown) => void }> = [];
  let install: { events: (event: InstallEvent) => void; resolve: () => void; reject: (error: unknown) => void } | null = null;
  const updater: ShellUpdater & { installs: FoundUpdate[]; restarts: number; timeouts: number[] } = {
    installs: [],
    restarts: 0,
    timeouts: [],
    check: (timeoutMs) => {
      updater.timeouts.push(timeoutMs);
      return new Promise((resolve, reject) => checks.push({ resolve, reject }));
    },
    downloadAndInstall: (update, onEvent) => {
      updater.installs.push(update);
      return new Promise<void>((resolve, reject) => {
        install = { events: onEvent, resolve, reject };
      });
    },
    restart: async () => {
      updater.restarts += 1;
    },
  };
  return {
    updater,
    checks,
    answer: (update: FoundUpdate | null, index = checks.length - 1) => checks[index]!.resolve(update),
    fail: (error: unknown) => checks.at(-1)!.reject(error),
    emit: (event: InstallEvent) => install!.events(event),
    finish: () => install!.resolve(),
    refuse: (error: unknown) => install!.reject(error),
  };
}

function setup(options: { kind?: "native" | "web"; os?: OsName; autoUpdate?: boolean; served?: AppConfig | null } = {}) {
  const shell = fakeUpdater();
  let served: AppConfig | null | Error = options.served === undefined ? config() : options.served;
  const fetchConfig = vi.fn(async () => {
    // A loop of requests stops here instead of holding the test's thread for ever.
    if (fetchConfig.mock.calls.length > 20) return new Promise<never>(() => {});
    if (served instanceof Error) throw served;
    return served;
  });
  const deps = {
    fetchConfig,
    host: () => ({ kind: options.kind ?? "native", os: options.os ?? "linux" }),
    updater: () => shell.updater,
    openUrl: vi.fn(async () => {}),
    reload: vi.fn(),
    autoUpdate: vi.fn(() => options.autoUpdate ?? true),
    appVersion: "0.3.0",
  };
  const flow = createUpdateFlow(deps);
  return {
    flow,
    deps,
    shell,
    serve: (next: AppConfig | null | Error) => {
      served = next;
    },
  };
}

const update = () => useApp.getState().update;
const settle = () => vi.advanceTimersByTimeAsync(0);

describe("the version rule", () => {
  it.each([
    { minVersion: "0.3", below: false },
    { minVersion: "0.3.0", below: false },
    { minVersion: "0.2.9", below: false },
    { minVersion: "0.10.0", below: true },
    { minVersion: "0.3.1", below: true },
    { minVersion: null, below: false },
  ])("0.3.0 with minVersion $minVersion is below it: $below", ({ minVersion, below }) => {
    expect(isBelowMinimum(config({ minVersion }), "0.3.0")).toBe(below);
  });
});

describe("scheduled checks", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("with autoUpdate off loads the configuration every 6 hours without checking, unless it demands an update", async () => {
    const { flow, deps, shell, serve } = setup({ autoUpdate: false });
    flow.startUpdateChecks();
    flow.startUpdateChecks(); // once per page load
    await settle();
    expect(deps.fetchConfig).toHaveBeenCalledTimes(1);
    expect(shell.checks).toHaveLength(0);
    expect(update()).toEqual({ status: "idle" });

    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(deps.fetchConfig).toHaveBeenCalledTimes(2);
    expect(shell.checks).toHaveLength(0);

    serve(config({ minVersion: "0.10.0" }));
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(deps.fetchConfig).toHaveBeenCalledTimes(3);
    expect(shell.checks).toHaveLength(1);
    expect(shell.updater.timeouts).toEqual([UPDATER_CHECK_TIMEOUT_MS]);
    expect(update()).toEqual({ status: "checking" });
  });

  it("with autoUpdate on checks after the first load and at every tick", async () => {
    const { flow, deps, shell } = setup();
    flow.startUpdateChecks();
    await settle();
    expect(shell.checks).toHaveLength(1);
    shell.answer(null);
    await settle();
    expect(update()).toEqual({ status: "none" });
    await vi.advanceTimersByTimeAsync(CHECK_EVERY_MS);
    expect(deps.fetchConfig).toHaveBeenCalledTimes(2);
    expect(shell.checks).toHaveLength(2);
  });

  it("keeps the stored configuration when a load fails", async () => {
    const { flow, serve } = setup();
    serve(config({ latestVersion: "0.5.0" }));
    expect(await flow.loadAppConfig()).toMatchObject({ latestVersion: "0.5.0" });
    serve(new Error("offline"));
    expect(await flow.loadAppConfig()).toMatchObject({ latestVersion: "0.5.0" });
    expect(useApp.getState().config?.latestVersion).toBe("0.5.0");
  });

  it("off the desktop, below the minimum, one trigger makes a bounded number of requests", async () => {
    const { flow, deps } = setup({ kind: "web", os: "web", served: config({ minVersion: "9.0", latestVersion: "9.0" }) });
    flow.startUpdateChecks();
    await vi.advanceTimersByTimeAsync(1000);
    // The first load, the check it demands, and the check autoUpdate asks for: each check
    // loads the configuration once and asks for no further check.
    expect(deps.fetchConfig).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(deps.fetchConfig).toHaveBeenCalledTimes(3);
    expect(update()).toMatchObject({ status: "available", version: "9.0", action: "reload" });

    // A pushed configuration demanding the update: one check, one load.
    flow.applyAppConfig(config({ minVersion: "9.0", latestVersion: "9.0" }));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(deps.fetchConfig).toHaveBeenCalledTimes(4);
  });
});

describe("a check", () => {
  it.each([
    { notes: "Быстрее", releaseNotes: "Из конфигурации", shown: "Быстрее" },
    { notes: null, releaseNotes: "Из конфигурации", shown: "Из конфигурации" },
    { notes: null, releaseNotes: null, shown: null },
  ])("on the desktop offers the update to install, notes $shown", async ({ notes, releaseNotes, shown }) => {
    const { flow, shell } = setup();
    useApp.getState().setConfig(config({ releaseNotes }));
    const checking = flow.checkForUpdates();
    expect(update()).toEqual({ status: "checking" });
    shell.answer(found("0.4.0", notes));
    await checking;
    expect(update()).toEqual({ status: "available", version: "0.4.0", notes: shown, action: "install" });
  });

  it.each([
    { error: new Error("the update manifest has no entry for linux-x86_64"), message: "the update manifest has no entry for linux-x86_64" },
    { error: "plain text", message: "Не удалось проверить обновления" },
  ])("reports a failed check: $message", async ({ error, message }) => {
    const { flow, shell } = setup();
    const checking = flow.checkForUpdates();
    shell.fail(error);
    await checking;
    expect(update()).toEqual({ status: "error", message });
  });

  it.each([
    { kind: "web" as const, os: "web" as const, latest: "0.4.0", expected: { status: "available", version: "0.4.0", notes: "n", action: "reload" } },
    { kind: "web" as const, os: "web" as const, latest: "0.3", expected: { status: "none" } },
    { kind: "web" as const, os: "web" as const, latest: null, expected: { status: "none" } },
    {
      kind: "native" as const,
      os: "android" as const,
      latest: "0.4.0",
      expected: { status: "available", version: "0.4.0", notes: "n", action: "download", url: "https://download.example.com/vexo.apk" },
    },
    { kind: "native" as const, os: "ios" as const, latest: "0.4.0", expected: { status: "available", version: "0.4.0", notes: "n", action: "download" } },
  ])("on $os ($kind) with latestVersion $latest gives $expected.status", async ({ kind, os, latest, expected }) => {
    const { flow, shell } = setup({ kind, os, served: config({ latestVersion: latest, releaseNotes: "n" }) });
    await flow.checkForUpdates();
    expect(update()).toEqual(expected);
    expect(shell.checks).toHaveLength(0);
  });

  it("carries out the browser's and the download link's actions", async () => {
    const web = setup({ kind: "web", os: "web", served: config({ latestVersion: "0.4.0" }) });
    await web.flow.checkForUpdates();
    await web.flow.installUpdate();
    expect(web.deps.reload).toHaveBeenCalledOnce();

    useApp.setState(initial, true);
    const android = setup({ kind: "native", os: "android", served: config({ latestVersion: "0.4.0" }) });
    await android.flow.checkForUpdates();
    await android.flow.installUpdate();
    expect(android.deps.openUrl).toHaveBeenCalledExactlyOnceWith("https://download.example.com/vexo.apk");
    expect(update()).toMatchObject({ status: "available", action: "download" });
  });
});

describe("installing", () => {
  async function available() {
    const s = setup();
    const checking = s.flow.checkForUpdates();
    s.shell.answer(found());
    await checking;
    return s;
  }

  it("follows the download's progress to ready, then restarts", async () => {
    const { flow, shell } = await available();
    const installing = flow.installUpdate();
    expect(update()).toEqual({ status: "downloading", version: "0.4.0", progress: 0 });
    expect(shell.updater.installs).toEqual([found()]);
    shell.emit({ event: "started", contentLength: 200 });
    shell.emit({ event: "progress", chunkLength: 50 });
    expect(update()).toEqual({ status: "downloading", version: "0.4.0", progress: 0.25 });
    shell.emit({ event: "progress", chunkLength: 300 });
    expect(update()).toEqual({ status: "downloading", version: "0.4.0", progress: 1 });
    shell.emit({ event: "finished" });
    expect(shell.updater.restarts).toBe(0);
    shell.finish();
    await installing;
    expect(update()).toEqual({ status: "ready", version: "0.4.0" });
    expect(shell.updater.restarts).toBe(1);
    // Nothing more happens from here.
    await flow.installUpdate();
    await flow.checkForUpdates();
    expect(shell.updater.installs).toHaveLength(1);
    expect(shell.checks).toHaveLength(1);
  });

  it.each([{ contentLength: null }, { contentLength: 0 }])("shows no figure while the total is $contentLength", async ({ contentLength }) => {
    const { flow, shell } = await available();
    void flow.installUpdate();
    shell.emit({ event: "started", contentLength });
    shell.emit({ event: "progress", chunkLength: 4096 });
    expect(update()).toEqual({ status: "downloading", version: "0.4.0", progress: null });
  });

  it.each([
    { error: new Error("the update's signature does not match the downloaded file"), message: "the update's signature does not match the downloaded file" },
    { error: 42, message: "Не удалось установить обновление" },
  ])("reports a refused installation and does not restart: $message", async ({ error, message }) => {
    const { flow, shell } = await available();
    const installing = flow.installUpdate();
    shell.refuse(error);
    await installing;
    expect(update()).toEqual({ status: "error", message });
    expect(shell.updater.restarts).toBe(0);
  });

  it("does nothing outside `available`", async () => {
    const { flow, shell } = setup();
    for (const state of [{ status: "idle" }, { status: "none" }, { status: "checking" }, { status: "error", message: "x" }] as const) {
      useApp.getState().setUpdate(state);
      await flow.installUpdate();
      expect(update()).toEqual(state);
    }
    expect(shell.updater.installs).toEqual([]);
  });

  it("keeps the installation's state when an older check answers during it", async () => {
    const s = setup();
    const first = s.flow.checkForUpdates();
    const second = s.flow.checkForUpdates();
    s.shell.answer(found(), 1);
    await second;
    void s.flow.installUpdate();
    s.shell.answer(null, 0);
    await first;
    expect(update()).toEqual({ status: "downloading", version: "0.4.0", progress: 0 });
    expect(s.shell.updater.installs).toEqual([found()]);
  });
});
