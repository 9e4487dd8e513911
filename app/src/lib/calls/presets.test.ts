import { AudioPresets, VideoPreset } from "livekit-client";
import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, type CameraFps, type CameraResolution } from "@/stores/settings";
import { deviceError } from "./device-error";
import { participantUserId } from "./participants";
import type { PresetValues } from "./media-library";
import { roomOptions, screenShareOptions, type RoomSettings } from "./presets";

const values: PresetValues = { AudioPresets, VideoPreset };

const settings = (camera: { resolution: CameraResolution; fps: CameraFps }, change: Partial<RoomSettings> = {}): RoomSettings => ({
  camera,
  audio: DEFAULT_SETTINGS.audio,
  devices: DEFAULT_SETTINGS.devices,
  ...change,
});

describe("the camera's publishing", () => {
  it.each([
    ["720p", 30, 2_500_000, "balanced"],
    ["720p", 60, 3_750_000, "maintain-framerate"],
    ["720p", 120, 5_500_000, "maintain-framerate"],
    ["1080p", 30, 4_500_000, "balanced"],
    ["1080p", 60, 6_750_000, "maintain-framerate"],
    ["1080p", 120, 9_900_000, "maintain-framerate"],
    ["1440p", 60, 10_500_000, "maintain-framerate"],
    ["1440p", 120, 15_400_000, "maintain-framerate"],
  ] as const)("%s at %s fps: at most %s bit/s, %s", (resolution, fps, maxBitrate, degradationPreference) => {
    const options = roomOptions(settings({ resolution, fps }), "vp9", values);
    expect(options.publishDefaults).toMatchObject({
      videoEncoding: { maxBitrate, maxFramerate: fps },
      degradationPreference,
      videoCodec: "vp9",
      backupCodec: { codec: "vp8" },
      simulcast: true,
    });
    expect(options.videoCaptureDefaults?.resolution?.frameRate).toBe(fps);
  });

  it("receives adaptively, pauses unwatched layers and leaves with the page", () => {
    expect(roomOptions(settings({ resolution: "1080p", fps: 30 }), "vp8", values)).toMatchObject({
      adaptiveStream: true,
      dynacast: true,
      disconnectOnPageLeave: true,
      videoCaptureDefaults: { resolution: { width: 1920, height: 1080, frameRate: 30 } },
      publishDefaults: { videoCodec: "vp8" },
    });
  });
});

describe("audio capture and publishing", () => {
  it("keeps the stored voice processing, the chosen devices and the voice preset", () => {
    const options = roomOptions(
      settings(
        { resolution: "720p", fps: 30 },
        {
          audio: { echoCancellation: false, noiseSuppression: true, autoGainControl: false, hifi: false },
          devices: { microphone: "mic-2", camera: "cam-3", speaker: "out-4" },
        },
      ),
      "vp9",
      values,
    );
    expect(options.audioCaptureDefaults).toEqual({ echoCancellation: false, noiseSuppression: true, autoGainControl: false, deviceId: "mic-2" });
    expect(options.videoCaptureDefaults?.deviceId).toBe("cam-3");
    expect(options.audioOutput).toEqual({ deviceId: "out-4" });
    expect(options.publishDefaults).toMatchObject({ audioPreset: AudioPresets.musicHighQuality, dtx: true, red: true, forceStereo: false });
    expect(AudioPresets.musicHighQuality.maxBitrate).toBe(96_000);
  });

  it("hi-fi turns all processing off, captures two channels and sends forced stereo without dtx or red", () => {
    const options = roomOptions(settings({ resolution: "720p", fps: 30 }, { audio: { ...DEFAULT_SETTINGS.audio, hifi: true } }), "vp9", values);
    expect(options.audioCaptureDefaults).toEqual({ echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2 });
    expect(options.audioOutput).toBeUndefined();
    expect(options.publishDefaults).toMatchObject({ audioPreset: AudioPresets.musicHighQualityStereo, dtx: false, red: false, forceStereo: true });
    expect(AudioPresets.musicHighQualityStereo.maxBitrate).toBe(128_000);
  });
});

describe("screen sharing", () => {
  it.each([
    ["720p", 30, 1280, 720, 2_500_000, "maintain-resolution", "detail", 0],
    ["720p", 60, 1280, 720, 4_000_000, "maintain-framerate", "motion", 0],
    ["1080p", 30, 1920, 1080, 4_500_000, "maintain-resolution", "detail", 1],
    ["1440p", 30, 2560, 1440, 8_000_000, "maintain-resolution", "detail", 1],
    ["2160p", 60, 3840, 2160, 20_000_000, "maintain-framerate", "motion", 1],
  ] as const)("%s at %s fps captures %s×%s, sends at most %s bit/s, %s, hint %s, %s extra layers", (quality, fps, width, height, maxBitrate, degradationPreference, contentHint, layers) => {
    const { capture, publish } = screenShareOptions({ quality, fps, audio: false }, "vp9", values);
    expect(capture).toMatchObject({ resolution: { width, height, frameRate: fps }, contentHint, selfBrowserSurface: "exclude", surfaceSwitching: "include" });
    expect(publish).toMatchObject({ screenShareEncoding: { maxBitrate, maxFramerate: fps }, degradationPreference, backupCodec: { codec: "vp8" } });
    expect(publish.screenShareSimulcastLayers).toHaveLength(layers);
    for (const layer of publish.screenShareSimulcastLayers ?? []) {
      expect([layer.width, layer.height, layer.encoding.maxBitrate, layer.encoding.maxFramerate]).toEqual([1280, 720, 1_500_000, 30]);
    }
  });

  it.each([
    [true, { audio: true, systemAudio: "include" }],
    [false, { audio: false, systemAudio: "exclude" }],
  ])("with audio %s includes or excludes the system's sound, sent as plain stereo", (audio, expected) => {
    const { capture, publish } = screenShareOptions({ quality: "1080p", fps: 30, audio }, "vp8", values);
    expect(capture).toMatchObject(expected);
    expect(publish).toMatchObject({ audioPreset: AudioPresets.musicHighQualityStereo, dtx: false, red: false, forceStereo: true, videoCodec: "vp8" });
  });
});

describe("the user behind a participant", () => {
  it.each([
    ["u1.phone", undefined, "u1"],
    ["u1.phone.2", undefined, "u1"],
    ["u1", undefined, "u1"],
    ["u1.phone", JSON.stringify({ userId: "u7" }), "u7"],
    ["u1.phone", JSON.stringify({ userId: "" }), "u1"],
    ["u1.phone", JSON.stringify({ userId: 7 }), "u1"],
    ["u1.phone", "not json", "u1"],
    ["u1.phone", "null", "u1"],
  ])("identity %s with metadata %s is user %s", (identity, metadata, userId) => {
    expect(participantUserId(identity, metadata)).toBe(userId);
  });
});

describe("device texts", () => {
  it.each([
    ["NotAllowedError", "Нет доступа к микрофону или камере. Разрешите его в настройках системы"],
    ["SecurityError", "Нет доступа к микрофону или камере. Разрешите его в настройках системы"],
    ["NotFoundError", "Микрофон или камера не найдены"],
    ["NotReadableError", "Устройство занято другим приложением"],
    ["OverconstrainedError", "Не удалось включить устройство"],
  ])("%s reads %s", (name, text) => {
    expect(deviceError(Object.assign(new Error("x"), { name }))).toBe(text);
  });

  it("a failure that is not an error object reads as the general text", () => {
    expect(deviceError("nope")).toBe("Не удалось включить устройство");
  });
});
