import { AudioPresets, ConnectionState, Room, RoomEvent, Track, VideoPreset, supportsVP9 } from "livekit-client";
import type { MediaLibrary } from "./media-library";

// Imported only on demand (page-engine), so the media library is a chunk of its own.
export const livekit: MediaLibrary = {
  RoomEvent,
  ConnectionState,
  Track,
  AudioPresets,
  VideoPreset,
  createRoom: (options) => new Room(options),
  videoCodec: () => (supportsVP9() ? "vp9" : "vp8"),
};
