import { useEffect, useState } from "react";

export interface DeviceOption {
  /** Null is the system's default device. */
  id: string | null;
  label: string;
}

export type DeviceKind = "audioinput" | "videoinput" | "audiooutput";

/**
 * The choices of one kind as the web view lists them: the default first, then every device with
 * an id other than `default`, named by its label or, while labels are hidden, by the chooser's
 * title and its place in the list.
 */
export function deviceOptions(devices: readonly MediaDeviceInfo[], kind: DeviceKind, title: string): DeviceOption[] {
  const listed = devices.filter((device) => device.kind === kind && device.deviceId !== "" && device.deviceId !== "default");
  return [
    { id: null, label: "По умолчанию" },
    ...listed.map((device, index) => ({ id: device.deviceId, label: device.label || `${title} ${index + 1}` })),
  ];
}

/** Whether the web view can play sound through a chosen output device. */
export function canChooseSpeaker(): boolean {
  return typeof HTMLMediaElement !== "undefined" && "setSinkId" in HTMLMediaElement.prototype;
}

/** The media devices, listed when shown and again whenever the system's set changes. */
export function useMediaDevices(): MediaDeviceInfo[] {
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  useEffect(() => {
    const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
    if (!media?.enumerateDevices) return;
    let live = true;
    const load = () => {
      media.enumerateDevices().then(
        (list) => live && setDevices(list),
        () => live && setDevices([]),
      );
    };
    load();
    media.addEventListener?.("devicechange", load);
    return () => {
      live = false;
      media.removeEventListener?.("devicechange", load);
    };
  }, []);
  return devices;
}
