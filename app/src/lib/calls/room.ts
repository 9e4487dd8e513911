import type {
  ConnectionQuality,
  ConnectionState,
  RoomEvent,
  RoomOptions,
  ScreenShareCaptureOptions,
  Track,
  TrackPublishOptions,
  AudioCaptureOptions,
  VideoCaptureOptions,
} from "livekit-client";
import type { VideoTrackLike } from "@/stores/call";

// The part of the media library's room the engine uses. The engine reaches rooms only through
// a factory, so tests script a room that speaks the library's own event names and states.

export interface CallTrack extends VideoTrackLike {
  readonly kind: Track.Kind | string;
  readonly sid?: string | undefined;
  /** Attached to a new element the library makes. */
  attach(): HTMLMediaElement;
  attach(element: HTMLMediaElement): HTMLMediaElement;
}

export interface CallPublication {
  readonly isMuted: boolean;
  readonly trackSid: string;
  readonly track?: CallTrack | undefined;
}

export interface CallRoomParticipant {
  readonly identity: string;
  readonly name?: string | undefined;
  readonly metadata?: string | undefined;
  readonly isSpeaking: boolean;
  readonly connectionQuality: ConnectionQuality;
  getTrackPublication(source: Track.Source): CallPublication | undefined;
}

export interface CallLocalParticipant extends CallRoomParticipant {
  readonly isMicrophoneEnabled: boolean;
  readonly isCameraEnabled: boolean;
  readonly isScreenShareEnabled: boolean;
  setMicrophoneEnabled(enabled: boolean, options?: AudioCaptureOptions, publish?: TrackPublishOptions): Promise<unknown>;
  setCameraEnabled(enabled: boolean, options?: VideoCaptureOptions, publish?: TrackPublishOptions): Promise<unknown>;
  setScreenShareEnabled(
    enabled: boolean,
    options?: ScreenShareCaptureOptions,
    publish?: TrackPublishOptions,
  ): Promise<unknown>;
}

export interface CallRemoteParticipant extends CallRoomParticipant {
  setVolume(volume: number, source?: Track.Source.Microphone | Track.Source.ScreenShareAudio): void;
}

/** A listener of one room event; its arguments are the library's for that event. */
// The library types each event's listener separately; the engine reads the few arguments it
// needs per event, so one loose shape stands for all of them here.
export type RoomListener = (...args: never[]) => void;

export interface CallRoom {
  readonly state: ConnectionState;
  readonly localParticipant: CallLocalParticipant;
  readonly remoteParticipants: ReadonlyMap<string, CallRemoteParticipant>;
  readonly canPlaybackAudio: boolean;
  connect(url: string, token: string): Promise<void>;
  disconnect(): Promise<void>;
  startAudio(): Promise<void>;
  on(event: RoomEvent, listener: RoomListener): unknown;
  removeAllListeners(): unknown;
}

export type RoomFactory = (options: RoomOptions) => CallRoom;
