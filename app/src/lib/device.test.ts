import { beforeEach, describe, expect, it } from "vitest";
import { initPlatform, type Platform } from "@/platform";
import { deviceId, deviceInfo } from "./device";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function hostNamed(name: string) {
  await initPlatform({ os: "linux", deviceName: async () => name } as unknown as Platform);
}

beforeEach(() => localStorage.clear());

describe("deviceId", () => {
  it("is a lower-case v4 UUID created once and kept in local storage", () => {
    const id = deviceId();
    expect(id).toMatch(UUID_V4);
    expect(localStorage.getItem("vexo.deviceId")).toBe(id);
    expect(deviceId()).toBe(id);
  });

  it("keeps an id stored by an earlier page load", () => {
    localStorage.setItem("vexo.deviceId", "kept-from-before");
    expect(deviceId()).toBe("kept-from-before");
  });

  it("replaces an empty stored id", () => {
    localStorage.setItem("vexo.deviceId", "");
    expect(deviceId()).toMatch(UUID_V4);
  });
});

describe("deviceInfo", () => {
  it("fills the record every sign-in sends", async () => {
    await hostNamed("Linux 12");
    expect(await deviceInfo()).toEqual({
      deviceId: deviceId(),
      deviceName: "Linux 12",
      os: "linux",
      appVersion: "0.3.0",
    });
  });

  it.each([
    { name: "a long ASCII name", input: "n".repeat(200), length: 128 },
    // 64 characters outside the Basic Multilingual Plane are 128 UTF-16 units.
    { name: "astral characters counted as two units", input: "😀".repeat(70), length: 128 },
    { name: "a name of exactly 128 units", input: "x".repeat(128), length: 128 },
  ])("cuts $name to 128 UTF-16 units", async ({ input, length }) => {
    await hostNamed(input);
    const { deviceName } = await deviceInfo();
    expect(deviceName.length).toBe(length);
    expect(input.startsWith(deviceName)).toBe(true);
  });
});
