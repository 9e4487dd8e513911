import type { DeviceInfo } from "@vexo/shared/schemas";
import { platform } from "@/platform";
import { APP_VERSION } from "./config";

export const DEVICE_ID_KEY = "vexo.deviceId";
const DEVICE_NAME_MAX = 128;

/** The installation's lasting id: not tied to an account, it survives sign-out. */
export function deviceId(): string {
  const stored = localStorage.getItem(DEVICE_ID_KEY);
  if (stored) return stored;
  const id = crypto.randomUUID().toLowerCase();
  localStorage.setItem(DEVICE_ID_KEY, id);
  return id;
}

/** The device record every sign-in sends. */
export async function deviceInfo(): Promise<DeviceInfo> {
  const id = deviceId();
  const host = platform();
  const name = await host.deviceName();
  return {
    deviceId: id,
    deviceName: name.slice(0, DEVICE_NAME_MAX),
    os: host.os,
    appVersion: APP_VERSION,
  };
}
