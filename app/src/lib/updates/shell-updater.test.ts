import { afterEach, describe, expect, it } from "vitest";
import { FakeBridge } from "@/platform/fake-bridge";
import { shellUpdater, type InstallEvent } from "./shell-updater";

afterEach(() => {
  delete window.__VEXO_IPC__;
});

describe("the shell's updater over the bridge", () => {
  it("asks with the time-out and reads what the check found", async () => {
    const answers: unknown[] = [
      null,
      { rid: 3, version: "0.4.0", currentVersion: "0.3.0", body: "Новое", date: null, rawJson: {} },
      { rid: 4, version: "0.4.1", currentVersion: "0.3.0", body: null },
    ];
    const bridge = new FakeBridge().on("plugin:updater|check", () => answers.shift()).install();
    const updater = shellUpdater();
    expect(await updater.check(20_000)).toBeNull();
    expect(await updater.check(20_000)).toEqual({ rid: 3, version: "0.4.0", currentVersion: "0.3.0", notes: "Новое" });
    expect(await updater.check(20_000)).toMatchObject({ rid: 4, notes: null });
    expect(bridge.callsOf("plugin:updater|check").map((call) => call.args)).toEqual(Array(3).fill({ timeout: 20_000 }));
  });

  it("turns the host's refusal into an error with its text, and refuses an answer of the wrong shape", async () => {
    new FakeBridge()
      .on("plugin:updater|check", () => {
        throw "the update manifest has no entry for linux-x86_64";
      })
      .install();
    await expect(shellUpdater().check(20_000)).rejects.toThrow(new Error("the update manifest has no entry for linux-x86_64"));
    new FakeBridge().on("plugin:updater|check", () => ({ version: 4 })).install();
    await expect(shellUpdater().check(20_000)).rejects.toThrow("unexpected answer from plugin:updater|check");
  });

  it("installs through a channel whose events arrive in order, and restarts", async () => {
    const events: InstallEvent[] = [];
    let finish: (() => void) | undefined;
    const bridge = new FakeBridge()
      .on("plugin:updater|download_and_install", () => new Promise<null>((done) => (finish = () => done(null))))
      .on("plugin:process|restart", () => null)
      .install();
    const updater = shellUpdater();
    const installing = updater.downloadAndInstall({ rid: 9, version: "0.4.0", currentVersion: "0.3.0", notes: null }, (event) =>
      events.push(event),
    );
    const [call] = bridge.callsOf("plugin:updater|download_and_install");
    const args = call?.args as { rid: number; onEvent: { id: number } };
    expect(args.rid).toBe(9);
    expect(bridge.channels.has(args.onEvent.id)).toBe(true);
    bridge.emit({ event: "started", contentLength: 10 });
    bridge.emit({ event: "progress", chunkLength: 4 });
    bridge.emit({ event: "progress" }); // not an event of ours: dropped
    bridge.emit({ event: "finished" });
    finish?.();
    await installing;
    expect(events).toEqual([
      { event: "started", contentLength: 10 },
      { event: "progress", chunkLength: 4 },
      { event: "finished" },
    ]);
    await updater.restart();
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(1);
  });
});
