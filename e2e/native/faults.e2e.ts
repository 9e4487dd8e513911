// Nothing that crosses the bridge ends the host: the host built with faults on call
// (host/tests/fault_host) throws where it is told to — in a command's handling on the main
// thread, in a task on the async runtime, in a main-thread task, in a later launch's
// hand-over — and each time only that one piece of work fails; the next call is answered.
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type RunningHost,
  collectDeepLinks,
  hostBinary,
  invoke,
  launchAgain,
  launchHost,
  receivedDeepLinks,
  waitForBridge,
} from "./support/host";

const faultHost = join(dirname(hostBinary()), "vexo-chat-faults");
let host: RunningHost;

beforeAll(async () => {
  host = await launchHost({ binary: faultHost });
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
});

async function expectStillAnswering(): Promise<void> {
  expect(await invoke(host.session, "push_supported")).toEqual({ ok: true, value: false });
  expect(await invoke(host.session, "net_dns_status")).toMatchObject({ ok: true });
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
    await collectDeepLinks(host.session);
    expect(await launchAgain(host, faultHost, ["--fault-hand-over", "zurodere://join/lost"])).toBe(0);
    await expectStillAnswering();

    const link = "zurodere://join/after";
    expect(await launchAgain(host, faultHost, [link])).toBe(0);
    const links = await receivedDeepLinks(host.session);
    expect(links).toEqual([[link]]);
  });
});
