import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "./fake-bridge";
import type { Platform } from "./types";

// `isNative` is decided when the module loads, so each case loads it afresh.
async function load(withBridge: boolean) {
  vi.resetModules();
  if (withBridge) new FakeBridge().install();
  else delete window.__VEXO_IPC__;
  return import("./index");
}

afterEach(() => {
  delete window.__VEXO_IPC__;
});

describe("platform selection", () => {
  it("throws before initPlatform has finished", async () => {
    const { platform } = await load(false);
    expect(() => platform()).toThrow("platform is not initialised");
  });

  it.each([
    { bridge: true, kind: "native" },
    { bridge: false, kind: "web" },
  ])("with the bridge present=$bridge the platform is $kind", async ({ bridge, kind }) => {
    const { initPlatform, isNative, platform } = await load(bridge);
    expect(isNative).toBe(bridge);
    const chosen = await initPlatform();
    expect(chosen.kind).toBe(kind);
    expect(platform()).toBe(chosen);
  });

  it("takes an override as the platform", async () => {
    const { initPlatform, platform } = await load(true);
    const override = { kind: "web" } as Platform;
    await expect(initPlatform(override)).resolves.toBe(override);
    expect(platform()).toBe(override);
  });

  it("keeps isNative as it was when the module loaded", async () => {
    const { isNative } = await load(false);
    new FakeBridge().install();
    expect(isNative).toBe(false);
  });
});
