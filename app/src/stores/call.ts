import type { Call } from "@vexo/shared";
import { create } from "zustand";

// The view state of calls. The call engine (lib/calls) is its only writer besides the view
// controls; the call screens and the chat header render from it.

export type CallPhase = "connecting" | "ringing" | "connected" | "reconnecting";
export type CallQuality = "excellent" | "good" | "poor" | "lost" | "unknown";
export type ScreenQuality = "720p" | "1080p" | "1440p" | "2160p";
export type ScreenFps = 30 | 60;

export interface ScreenShareOptions {
  quality: ScreenQuality;
  fps: ScreenFps;
  audio: boolean;
}

/** A video track as the screens draw it: the media library's tracks have this shape. */
export interface VideoTrackLike {
  attach(element: HTMLMediaElement): HTMLMediaElement;
  detach(element: HTMLMediaElement): HTMLMediaElement;
}

export interface CallParticipant {
  /** The media server's participant identity. */
  identity: string;
  userId: string;
  name: string;
  isLocal: boolean;
  speaking: boolean;
  micOn: boolean;
  /** The camera's track while it is published and not muted. */
  camera: VideoTrackLike | null;
  /** The screen share's track while it is published. */
  screen: VideoTrackLike | null;
  screenHasAudio: boolean;
  quality: CallQuality;
}

export interface ActiveCall {
  call: Call;
  phase: CallPhase;
  /** When the other side picked up, in milliseconds since the epoch. */
  connectedAt: number | null;
  minimized: boolean;
  micOn: boolean;
  cameraOn: boolean;
  screen: ScreenShareOptions | null;
  /** The local participant first. */
  participants: CallParticipant[];
  audioBlocked: boolean;
  pinned: string | null;
  /** Playback volume of every other participant, 0 to 1. */
  volume: number;
}

export interface CallState {
  enabled: boolean;
  ongoing: Readonly<Record<string, Call>>;
  incoming: Call | null;
  active: ActiveCall | null;
  setEnabled(enabled: boolean): void;
  setOngoing(calls: readonly Call[]): void;
  upsertOngoing(call: Call): void;
  removeOngoing(doriId: string): void;
  setIncoming(call: Call | null): void;
  setActive(active: ActiveCall | null): void;
  patchActive(patch: Partial<ActiveCall>): void;
}

export const useCall = create<CallState>()((set) => ({
  enabled: false,
  ongoing: {},
  incoming: null,
  active: null,
  setEnabled: (enabled) => set({ enabled }),
  setOngoing: (calls) => set({ ongoing: Object.fromEntries(calls.map((call) => [call.doriId, call])) }),
  upsertOngoing: (call) => set((state) => ({ ongoing: { ...state.ongoing, [call.doriId]: call } })),
  removeOngoing: (doriId) =>
    set((state) => {
      if (!Object.hasOwn(state.ongoing, doriId)) return state;
      const { [doriId]: _removed, ...rest } = state.ongoing;
      return { ongoing: rest };
    }),
  setIncoming: (incoming) => set({ incoming }),
  setActive: (active) => set({ active }),
  patchActive: (patch) => set((state) => (state.active ? { active: { ...state.active, ...patch } } : state)),
}));
