import type { Call, CallKind } from "@vexo/shared";
import type { CallEvent } from "@/events";
import type { ScreenShareOptions } from "@/stores/call";
import type { CallEngine } from "./engine";

// The page's one call engine, installed by the composition root; the screens reach it through
// the operations below.

let current: CallEngine | undefined;

export function installCallEngine(engine: CallEngine): CallEngine {
  current = engine;
  return engine;
}

function engine(): CallEngine {
  if (!current) throw new Error("calls are not initialised");
  return current;
}

export const startCall = (doriId: string, kind: CallKind) => engine().startCall(doriId, kind);
export const joinCall = (call: Call, video: boolean) => engine().joinCall(call, video);
export const declineCall = (call: Call) => engine().declineCall(call);
export const hangup = () => engine().hangup();
export const handleCallEvent = (event: CallEvent) => engine().handleCallEvent(event);
export const refreshCalls = () => engine().refreshCalls();
export const resetCalls = () => engine().resetCalls();
export const toggleMic = () => engine().toggleMic();
export const toggleCamera = () => engine().toggleCamera();
export const startScreenShare = (options: ScreenShareOptions) => engine().startScreenShare(options);
export const stopScreenShare = () => engine().stopScreenShare();
export const enableAudioPlayback = () => engine().enableAudioPlayback();
export const setPinned = (identity: string | null) => engine().setPinned(identity);
export const setMinimized = (minimized: boolean) => engine().setMinimized(minimized);
export const setCallVolume = (value: number) => engine().setCallVolume(value);

export { createCallEngine, PROVISIONAL_CALL_ID, RING_TIMEOUT_MS, TEXTS, type CallApi, type CallChat, type CallEngine, type CallEngineDeps } from "./engine";
export { createPageCallEngine, cachedChat, type PageCallDeps } from "./page-engine";
export { deviceError } from "./device-error";
export { participantUserId, participantView } from "./participants";
export { CAMERA, SCREEN_QUALITIES, cameraMaxBitrate, roomOptions, screenShareOptions, type RoomSettings, type ScreenSharePlan } from "./presets";
export type { MediaLibrary, PresetValues } from "./media-library";
export { type CallLocalParticipant, type CallPublication, type CallRemoteParticipant, type CallRoom, type CallRoomParticipant, type CallTrack, type RoomFactory, type RoomListener } from "./room";
export { mediaSupported, screenShareSupported } from "./support";
