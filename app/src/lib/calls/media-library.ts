import type { AudioPresets, ConnectionState, RoomEvent, Track, VideoCodec, VideoPreset } from "livekit-client";
import type { RoomFactory } from "./room";

/**
 * The media library's values the engine uses once a call connects. The library is most of the
 * page's script and most starts hold no call, so it loads with the first call (./livekit);
 * everything else here reaches it through types only.
 */
export interface MediaLibrary {
  readonly RoomEvent: typeof RoomEvent;
  readonly ConnectionState: typeof ConnectionState;
  readonly Track: typeof Track;
  readonly AudioPresets: typeof AudioPresets;
  readonly VideoPreset: typeof VideoPreset;
  readonly createRoom: RoomFactory;
  videoCodec(): VideoCodec;
}

/** What the room and publishing options are made of. */
export type PresetValues = Pick<MediaLibrary, "AudioPresets" | "VideoPreset">;
