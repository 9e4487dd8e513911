import type {
  AudioCaptureOptions,
  RoomOptions,
  ScreenShareCaptureOptions,
  TrackPublishDefaults,
  TrackPublishOptions,
  VideoCodec,
} from "livekit-client";
import type { ScreenFps, ScreenQuality, ScreenShareOptions } from "@/stores/call";
import type { CameraResolution, SettingsValues } from "@/stores/settings";
import type { PresetValues } from "./media-library";

// What the room is created and published with. Everything here is a pure function of the
// settings and the user's choice, so the exact values are checked as tables.

export interface Size {
  width: number;
  height: number;
}

export const SCREEN_QUALITIES: Readonly<Record<ScreenQuality, Size & { bitrate: Record<ScreenFps, number> }>> = {
  "720p": { width: 1280, height: 720, bitrate: { 30: 2_500_000, 60: 4_000_000 } },
  "1080p": { width: 1920, height: 1080, bitrate: { 30: 4_500_000, 60: 7_000_000 } },
  "1440p": { width: 2560, height: 1440, bitrate: { 30: 8_000_000, 60: 12_000_000 } },
  "2160p": { width: 3840, height: 2160, bitrate: { 30: 14_000_000, 60: 20_000_000 } },
};

export const CAMERA: Readonly<Record<CameraResolution, Size & { bitrate: number }>> = {
  "720p": { width: 1280, height: 720, bitrate: 2_500_000 },
  "1080p": { width: 1920, height: 1080, bitrate: 4_500_000 },
  "1440p": { width: 2560, height: 1440, bitrate: 7_000_000 },
};

/** The light copy of a share above 720p, for viewers on slow links. */
const SHARE_FALLBACK_LAYER = { width: 1280, height: 720, bitrate: 1_500_000, fps: 30 } as const;

/** Higher camera frame rates get proportionally more bit rate. */
const FPS_BITRATE_FACTOR: Readonly<Record<number, number>> = { 30: 1, 60: 1.5, 120: 2.2 };

export type RoomSettings = Pick<SettingsValues, "camera" | "audio" | "devices">;

function audioCapture(settings: RoomSettings): AudioCaptureOptions {
  const { audio, devices } = settings;
  const capture: AudioCaptureOptions = audio.hifi
    ? { echoCancellation: false, noiseSuppression: false, autoGainControl: false, channelCount: 2 }
    : {
        echoCancellation: audio.echoCancellation,
        noiseSuppression: audio.noiseSuppression,
        autoGainControl: audio.autoGainControl,
      };
  if (devices.microphone) capture.deviceId = devices.microphone;
  return capture;
}

export function cameraMaxBitrate(settings: RoomSettings): number {
  const { resolution, fps } = settings.camera;
  return Math.round(CAMERA[resolution].bitrate * (FPS_BITRATE_FACTOR[fps] ?? 1));
}

function publishDefaults(settings: RoomSettings, codec: VideoCodec, { AudioPresets }: PresetValues): TrackPublishDefaults {
  const { fps } = settings.camera;
  const hifi = settings.audio.hifi;
  return {
    videoCodec: codec,
    backupCodec: { codec: "vp8" },
    simulcast: true,
    videoEncoding: { maxBitrate: cameraMaxBitrate(settings), maxFramerate: fps },
    degradationPreference: fps >= 60 ? "maintain-framerate" : "balanced",
    audioPreset: hifi ? AudioPresets.musicHighQualityStereo : AudioPresets.musicHighQuality,
    dtx: !hifi,
    red: !hifi,
    forceStereo: hifi,
  };
}

/** The options of every new room, read from the settings at the moment it is created. */
export function roomOptions(settings: RoomSettings, codec: VideoCodec, values: PresetValues): RoomOptions {
  const preset = CAMERA[settings.camera.resolution];
  const options: RoomOptions = {
    adaptiveStream: true,
    dynacast: true,
    disconnectOnPageLeave: true,
    audioCaptureDefaults: audioCapture(settings),
    videoCaptureDefaults: {
      resolution: { width: preset.width, height: preset.height, frameRate: settings.camera.fps },
      ...(settings.devices.camera ? { deviceId: settings.devices.camera } : {}),
    },
    publishDefaults: publishDefaults(settings, codec, values),
  };
  if (settings.devices.speaker) options.audioOutput = { deviceId: settings.devices.speaker };
  return options;
}

export interface ScreenSharePlan {
  capture: ScreenShareCaptureOptions;
  publish: TrackPublishOptions;
}

export function screenShareOptions(
  choice: ScreenShareOptions,
  codec: VideoCodec,
  { AudioPresets, VideoPreset }: PresetValues,
): ScreenSharePlan {
  const preset = SCREEN_QUALITIES[choice.quality];
  const smooth = choice.fps === 60;
  return {
    capture: {
      video: true,
      resolution: { width: preset.width, height: preset.height, frameRate: choice.fps },
      audio: choice.audio,
      systemAudio: choice.audio ? "include" : "exclude",
      contentHint: smooth ? "motion" : "detail",
      selfBrowserSurface: "exclude",
      surfaceSwitching: "include",
    },
    publish: {
      videoCodec: codec,
      backupCodec: { codec: "vp8" },
      simulcast: true,
      screenShareEncoding: { maxBitrate: preset.bitrate[choice.fps], maxFramerate: choice.fps },
      // Text stays sharp at 30 fps (frames are dropped first); 60 fps keeps its motion.
      degradationPreference: smooth ? "maintain-framerate" : "maintain-resolution",
      screenShareSimulcastLayers:
        choice.quality === "720p"
          ? []
          : [
              new VideoPreset(
                SHARE_FALLBACK_LAYER.width,
                SHARE_FALLBACK_LAYER.height,
                SHARE_FALLBACK_LAYER.bitrate,
                SHARE_FALLBACK_LAYER.fps,
              ),
            ],
      audioPreset: AudioPresets.musicHighQualityStereo,
      dtx: false,
      red: false,
      forceStereo: true,
    },
  };
}
