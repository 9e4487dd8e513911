// Nothing that crosses the bridge ends the host: the host built with faults on call
// (host/tests/fault_host) throws where it is told to — in a command's handling on the main
// thread, in a task on the async runtime, in a main-thread task, in a later launch's
// hand-over — and each time only that one piece of work fails; the next call is answered.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, invoke, launchHost, waitForBridge } from "./support/host";

const faultHost = join(dirname(hostBinary()), "vexo-chat-faults");
let host: RunningHost;

beforeAll(async () => {
  host = await launchHost(faultHost);
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
});

async function expectStillAnswering(): Promise<void> {
  expect(await invoke(host.session, "push_supported")).toEqual({ ok: true, value: false });
  expect(await invoke(host.session, "net_dns_status")).toMatchObject({ ok: true });
}

async function launchAgain(args: string[]): Promise<number | null> {
  const later = spawn(faultHost, args, { env: host.env, stdio: "ignore" });
  return new Promise((done) => {
    const timer = setTimeout(() => {
      later.kill("SIGKILL");
      done(null);
    }, 15_000);
    later.once("exit", (status) => {
      clearTimeout(timer);
      done(status);
    });
  });
}

describe("a fault inside the host", () => {
  it("rejects a call whose handling throws on the main thread, and answers the next", async () => {
    expect(await invoke(host.session, "fault_throw")).toEqual({
      ok: false,
      error: "command fault_throw failed: injected fault",
    });
    await expectStillAnswering();
  });

  it("rejects a call whose task throws on the async runtime, and answers the next", async () => {
    expect(await invoke(host.session, "fault_throw_spawned")).toEqual({
      ok: false,
      error: "command ended without an answer",
    });
    await expectStillAnswering();
  });

  it("runs the rest of the main thread's work after a task that throws", async () => {
    expect(await invoke(host.session, "fault_throw_task")).toEqual({ ok: true, value: "after the fault" });
    await expectStillAnswering();
  });

  it("takes the next launch after a hand-over whose handling throws", async () => {
    await host.session.execute(`window.__links = [];
      window.__VEXO_IPC__.listen("deep-link://new-url", (e) => window.__links.push(e.payload));`);
    expect(await launchAgain(["--fault-hand-over", "zurodere://join/lost"])).toBe(0);
    await expectStillAnswering();

    const link = "zurodere://join/after";
    expect(await launchAgain([link])).toBe(0);
    const deadline = Date.now() + 5000;
    let links: unknown = [];
    while (Date.now() < deadline) {
      links = await host.session.execute("return window.__links;");
      if (Array.isArray(links) && links.length > 0) break;
      await new Promise((done) => setTimeout(done, 100));
    }
    expect(links).toEqual([[link]]);
  });
});
