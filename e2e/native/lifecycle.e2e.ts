// The host's life: closing the window quits, and a restart starts a new process that becomes
// the running instance instead of handing its launch to the dying one.
import { afterEach, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, invoke, launchHost, waitForBridge } from "./support/host";
import { hostPids } from "./support/processes";
import { waitFor } from "./support/wait-for";

let host: RunningHost | undefined;
const strays: number[] = [];

afterEach(async () => {
  for (const pid of strays.splice(0)) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // already gone
    }
  }
  await host?.stop();
  host = undefined;
});

describe("the host's life", () => {
  it("quits when the window closes", async () => {
    host = await launchHost();
    await waitForBridge(host.session);
    const running = host;
    const [pid] = hostPids(hostBinary(), running.runtimeDir);
    expect(pid).toBeDefined();
    await running.session.closeWindow().catch(() => undefined);
    await waitFor("the host to exit", () => (hostPids(hostBinary(), running.runtimeDir).length === 0 ? true : undefined));
  });

  it("restarts into a new process that holds the single instance", async () => {
    host = await launchHost();
    await waitForBridge(host.session);
    const running = host;
    const [old] = hostPids(hostBinary(), running.runtimeDir);
    expect(old).toBeDefined();

    // The call is not answered: the page goes away with the process.
    void invoke(running.session, "plugin:process|restart").catch(() => undefined);
    const fresh = await waitFor("the new process", () => {
      const pids = hostPids(hostBinary(), running.runtimeDir);
      return pids.length === 1 && pids[0] !== old ? pids[0] : undefined;
    });
    strays.push(fresh);
    // A new process that handed its launch over would have exited at once.
    await new Promise((done) => setTimeout(done, 1500));
    expect(hostPids(hostBinary(), running.runtimeDir)).toEqual([fresh]);
  });
});
