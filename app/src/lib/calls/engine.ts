import {
  CALL_RING_TIMEOUT_SEC,
  type Call,
  type CallJoinResponse,
  type CallKind,
  type CallsStateResponse,
  type DoriType,
} from "@vexo/shared";
import type { RoomEvent, RoomOptions } from "livekit-client";
import type { CallEvent } from "@/events";
import { humanError } from "@/lib/api-error";
import type { StopTone, ToneKind } from "@/lib/tones";
import { useCall, type ActiveCall, type ScreenShareOptions } from "@/stores/call";
import type { ToastTone } from "@/ui/toast";
import { deviceError } from "./device-error";
import type { MediaLibrary } from "./media-library";
import { participantView } from "./participants";
import { roomOptions, screenShareOptions, type RoomSettings } from "./presets";
import type { CallRemoteParticipant, CallRoom, CallTrack, RoomListener } from "./room";

// Places, answers and leaves calls through the server, runs the one media-server room and keeps
// `useCall` in step with it. Everything happens on the page's script thread; the awaits
// interleave, so every step after an await first checks that its attempt is still the current
// one.

export interface CallApi {
  state(): Promise<CallsStateResponse | undefined>;
  start(doriId: string, kind: CallKind): Promise<CallJoinResponse | undefined>;
  join(doriId: string): Promise<CallJoinResponse | undefined>;
  decline(doriId: string): Promise<unknown>;
  leave(doriId: string): Promise<unknown>;
}

export interface CallChat {
  type: DoriType;
  title: string;
}

export interface CallEngineDeps {
  api: CallApi;
  /** The signed-in user's id, or null. */
  me(): string | null;
  /** What the page has cached about a chat. */
  chat(doriId: string): CallChat | undefined;
  settings(): RoomSettings & { ringtone: boolean };
  playTone(kind: ToneKind): StopTone;
  toast(message: string, tone: ToastTone): void;
  notify(title: string, body: string): void;
  hasFocus(): boolean;
  /** The media library, loaded when a call first connects. */
  media(): Promise<MediaLibrary>;
  mediaSupported(): boolean;
  /** Where the hidden elements of remote audio go; the page's document when absent. */
  document?: Document;
  now?: () => number;
}

export interface CallEngine {
  startCall(doriId: string, kind: CallKind): Promise<void>;
  joinCall(call: Call, video: boolean): Promise<void>;
  declineCall(call: Call): void;
  hangup(): void;
  handleCallEvent(event: CallEvent): void;
  refreshCalls(): Promise<void>;
  resetCalls(): Promise<void>;
  toggleMic(): Promise<void>;
  toggleCamera(): Promise<void>;
  startScreenShare(options: ScreenShareOptions): Promise<void>;
  stopScreenShare(): Promise<void>;
  enableAudioPlayback(): Promise<void>;
  setPinned(identity: string | null): void;
  setMinimized(minimized: boolean): void;
  setCallVolume(value: number): void;
}

export const PROVISIONAL_CALL_ID = "00000000-0000-7000-8000-000000000000";
export const RING_TIMEOUT_MS = CALL_RING_TIMEOUT_SEC * 1000;

export const TEXTS = {
  busy: "Сначала завершите текущий звонок",
  unsupported: "Звонки не поддерживаются на этом устройстве",
  noAnswer: "Абонент не ответил",
  declined: "Собеседник отклонил звонок",
  ended: "Звонок завершён",
  ringingElsewhere: "Входящий звонок: ",
  shareFailed: "Не удалось начать демонстрацию экрана",
} as const;

const roomEventsThatSync = ({ RoomEvent }: MediaLibrary): readonly RoomEvent[] => [
  RoomEvent.ParticipantDisconnected,
  RoomEvent.TrackMuted,
  RoomEvent.TrackUnmuted,
  RoomEvent.LocalTrackPublished,
  RoomEvent.LocalTrackUnpublished,
  RoomEvent.ActiveSpeakersChanged,
  RoomEvent.ConnectionQualityChanged,
  RoomEvent.Reconnecting,
  RoomEvent.SignalReconnecting,
  RoomEvent.Reconnected,
  RoomEvent.AudioPlaybackStatusChanged,
];

const clampVolume = (value: number) => (Number.isNaN(value) ? 0 : Math.min(1, Math.max(0, value)));

export function createCallEngine(deps: CallEngineDeps): CallEngine {
  const store = () => useCall.getState();
  const now = deps.now ?? Date.now;
  const doc = () => deps.document ?? (typeof document === "undefined" ? undefined : document);

  let room: CallRoom | null = null;
  /** Set by the first connect; a room is only ever made with it. */
  let library: MediaLibrary | null = null;
  let stopTone: StopTone = () => {};
  let ringTimer: ReturnType<typeof setTimeout> | null = null;
  let incomingTimer: ReturnType<typeof setTimeout> | null = null;
  const audioElements = new Map<string, HTMLMediaElement>();
  /** Bumped by every start, join and tear-down: a step of an older attempt then stands down. */
  let attempt = 0;

  const tone = (kind: ToneKind | null) => {
    stopTone();
    stopTone = kind ? deps.playTone(kind) : () => {};
  };

  const clearRingTimer = () => {
    if (ringTimer !== null) clearTimeout(ringTimer);
    ringTimer = null;
  };

  const titleOf = (doriId: string) => deps.chat(doriId)?.title ?? "";

  const busy = (): boolean => {
    if (!store().active) return false;
    deps.toast(TEXTS.busy, "info");
    return true;
  };

  const dismissIncoming = () => {
    if (incomingTimer !== null) clearTimeout(incomingTimer);
    incomingTimer = null;
    if (store().incoming) tone(null);
    store().setIncoming(null);
  };

  const removeAudio = (key: string) => {
    const element = audioElements.get(key);
    if (!element) return;
    audioElements.delete(key);
    element.remove();
  };

  const tearDown = () => {
    attempt += 1;
    clearRingTimer();
    tone(null);
    const current = room;
    room = null;
    if (current) {
      current.removeAllListeners();
      try {
        void current.disconnect().catch(() => {});
      } catch {
        // A room that never connected may refuse; it is forgotten either way.
      }
    }
    for (const key of [...audioElements.keys()]) removeAudio(key);
    store().setActive(null);
  };

  const sync = () => {
    const active = store().active;
    if (!room || !library || !active) return;
    const { ConnectionState, Track } = library;
    const local = room.localParticipant;
    const participants = [
      participantView(local, true, Track),
      ...[...room.remoteParticipants.values()].map((p) => participantView(p, false, Track)),
    ];
    const me = participants[0]!.userId;
    const others = participants.some((p) => !p.isLocal && p.userId !== me);
    let phase = active.phase;
    let connectedAt = active.connectedAt;
    if (room.state === ConnectionState.Reconnecting || room.state === ConnectionState.SignalReconnecting) {
      phase = "reconnecting";
    } else if (room.state === ConnectionState.Connected) {
      phase = others || connectedAt !== null ? "connected" : "ringing";
    }
    if (phase === "connected" && connectedAt === null) {
      connectedAt = now();
      clearRingTimer();
      tone(null);
    }
    const pinned = active.pinned !== null && participants.some((p) => p.identity === active.pinned) ? active.pinned : null;
    store().patchActive({
      phase,
      connectedAt,
      participants,
      pinned,
      micOn: local.isMicrophoneEnabled,
      cameraOn: local.isCameraEnabled,
      screen: local.isScreenShareEnabled ? active.screen : null,
      audioBlocked: !room.canPlaybackAudio,
    });
  };

  const attachAudio = (track: CallTrack, key: string) => {
    const target = doc();
    if (!target) return;
    removeAudio(key);
    const element = track.attach();
    element.dataset.callAudio = key;
    element.hidden = true;
    const speaker = deps.settings().devices.speaker;
    const sink = element as HTMLMediaElement & { setSinkId?: (id: string) => Promise<void> };
    if (speaker && typeof sink.setSinkId === "function") void sink.setSinkId(speaker).catch(() => {});
    target.body.append(element);
    audioElements.set(key, element);
  };

  const audioKey = (participant: { identity: string }, track: CallTrack, trackSid: string) =>
    `${participant.identity}:${track.sid ?? trackSid}`;

  const listen = (target: CallRoom, media: MediaLibrary, connected: () => boolean) => {
    const { RoomEvent, Track } = media;
    const own = () => room === target;
    const on = <A extends unknown[]>(event: RoomEvent, run: (...args: A) => void) =>
      target.on(event, ((...args: A) => {
        if (own()) run(...args);
      }) as unknown as RoomListener);

    on(RoomEvent.ParticipantConnected, (participant: CallRemoteParticipant) => {
      const volume = store().active?.volume ?? 1;
      if (volume !== 1) participant.setVolume(volume);
      sync();
    });
    for (const event of roomEventsThatSync(media)) on(event, () => sync());
    on(RoomEvent.TrackSubscribed, (track: CallTrack, publication: { trackSid: string }, participant: { identity: string }) => {
      if (track.kind === Track.Kind.Audio) attachAudio(track, audioKey(participant, track, publication.trackSid));
      sync();
    });
    on(RoomEvent.TrackUnsubscribed, (track: CallTrack, publication: { trackSid: string }, participant: { identity: string }) => {
      const key = audioKey(participant, track, publication.trackSid);
      const element = audioElements.get(key);
      if (element) track.detach(element);
      removeAudio(key);
      sync();
    });
    on(RoomEvent.MediaDevicesError, (error: unknown) => deps.toast(deviceError(error), "error"));
    on(RoomEvent.Disconnected, () => {
      // A room that fails while connecting is answered by the failed connect itself.
      if (!connected()) return;
      tearDown();
      deps.toast(TEXTS.ended, "info");
    });
  };

  const connect = async (answer: CallJoinResponse, video: boolean, mine: number) => {
    const media = await deps.media();
    if (attempt !== mine) return;
    library = media;
    const created = media.createRoom(roomOptions(deps.settings(), media.videoCodec(), media) as RoomOptions);
    room = created;
    let connected = false;
    listen(created, media, () => connected);
    store().patchActive({ call: answer.call, phase: "connecting" });
    await created.connect(answer.url, answer.token);
    if (room !== created || attempt !== mine) return;
    connected = true;
    const local = created.localParticipant;
    try {
      await local.setMicrophoneEnabled(true);
    } catch (error) {
      deps.toast(deviceError(error), "error");
    }
    if (video && room === created) {
      try {
        await local.setCameraEnabled(true);
      } catch (error) {
        deps.toast(deviceError(error), "error");
      }
    }
    if (room !== created) return;
    try {
      await created.startAudio();
    } catch {
      // Shown as `audioBlocked`; the call screen offers to turn sound on.
    }
    sync();
  };

  const activeFor = (call: Call, video: boolean, connectedAt: number | null): ActiveCall => ({
    call,
    phase: "connecting",
    connectedAt,
    minimized: false,
    micOn: true,
    cameraOn: video,
    screen: null,
    participants: [],
    audioBlocked: false,
    pinned: null,
    volume: 1,
  });

  const hangup = () => {
    const active = store().active;
    if (!active) return;
    tearDown();
    tone("hangup");
    void deps.api.leave(active.call.doriId).catch(() => {});
  };

  const beginRinging = (doriId: string) => {
    tone("ringback");
    clearRingTimer();
    ringTimer = setTimeout(() => {
      ringTimer = null;
      const active = store().active;
      if (!active || active.call.doriId !== doriId || active.phase === "connected") return;
      if (deps.chat(doriId)?.type === "direct") {
        deps.toast(TEXTS.noAnswer, "info");
        hangup();
      } else {
        tone(null);
      }
    }, RING_TIMEOUT_MS);
  };

  /**
   * Runs the request and the connection of a start or join. Once the server has accepted the
   * user into the call, a later failure still tells it the user left: otherwise it would go on
   * ringing the others for a call nobody is in.
   */
  const enter = async (doriId: string, request: () => Promise<CallJoinResponse | undefined>, video: boolean, onAccepted?: () => void) => {
    const mine = attempt;
    let accepted = false;
    // The media library loads while the server answers; connect waits for it.
    void deps.media().catch(() => {});
    try {
      const answer = await request();
      if (attempt !== mine) {
        // Hung up (or ended) while the server was still placing the user in the call: the leave
        // sent then may have reached it first, so it is told again now that the user is in.
        if (answer && store().active?.call.doriId !== doriId) void deps.api.leave(doriId).catch(() => {});
        return;
      }
      if (!answer) throw new Error("the server answered without a call");
      accepted = true;
      onAccepted?.();
      await connect(answer, video, mine);
    } catch (error) {
      if (attempt !== mine) return;
      tearDown();
      deps.toast(humanError(error), "error");
      if (accepted) void deps.api.leave(doriId).catch(() => {});
    }
  };

  /**
   * The card goes when the user takes a call of their own; one ringing for another chat is also
   * declined, so that it neither stays above the call nor, at its time-out, silences the call's
   * own ringback.
   */
  const putDownRinging = (doriId: string) => {
    const ringing = store().incoming;
    if (!ringing) return;
    dismissIncoming();
    if (ringing.doriId !== doriId) void deps.api.decline(ringing.doriId).catch(() => {});
  };

  const joinCall = async (call: Call, video: boolean) => {
    putDownRinging(call.doriId);
    if (busy()) return;
    if (!deps.mediaSupported()) {
      deps.toast(TEXTS.unsupported, "error");
      return;
    }
    attempt += 1;
    store().setActive(activeFor(call, video, call.participants.length > 0 ? now() : null));
    await enter(call.doriId, () => deps.api.join(call.doriId), video);
  };

  const startCall = async (doriId: string, kind: CallKind) => {
    if (busy()) return;
    if (!deps.mediaSupported()) {
      deps.toast(TEXTS.unsupported, "error");
      return;
    }
    putDownRinging(doriId);
    const running = store().ongoing[doriId];
    if (running) return joinCall(running, kind === "video");
    attempt += 1;
    const provisional: Call = {
      id: PROVISIONAL_CALL_ID,
      doriId,
      kind,
      startedBy: deps.me() ?? "",
      startedAt: new Date(now()).toISOString(),
      participants: [],
    };
    store().setActive(activeFor(provisional, kind === "video", null));
    await enter(doriId, () => deps.api.start(doriId, kind), kind === "video", () => beginRinging(doriId));
  };

  const ring = (call: Call) => {
    const state = store();
    state.upsertOngoing(call);
    if (call.startedBy === deps.me()) return;
    if (state.active?.call.doriId === call.doriId) return;
    // A call already on this device, or another one still ringing here, keeps the screen; the
    // newcomer is announced and stays joinable from its chat.
    const elsewhere = state.active ?? (state.incoming && state.incoming.doriId !== call.doriId ? state.incoming : null);
    if (elsewhere) {
      deps.toast(TEXTS.ringingElsewhere + (titleOf(call.doriId) || "чат"), "info");
      return;
    }
    state.setIncoming(call);
    if (deps.settings().ringtone) tone("ringtone");
    if (incomingTimer !== null) clearTimeout(incomingTimer);
    incomingTimer = setTimeout(() => {
      incomingTimer = null;
      dismissIncoming();
    }, RING_TIMEOUT_MS);
    if (!deps.hasFocus()) {
      deps.notify(titleOf(call.doriId) || "vexo chat", call.kind === "video" ? "Входящий видеозвонок" : "Входящий звонок");
    }
  };

  const handleCallEvent = (event: CallEvent) => {
    const state = store();
    switch (event.type) {
      case "call.ring":
        ring(event.call);
        return;
      case "call.updated": {
        const { call } = event;
        state.upsertOngoing(call);
        if (state.active?.call.doriId === call.doriId) state.patchActive({ call });
        if (state.incoming?.doriId === call.doriId) {
          const me = deps.me();
          if (me !== null && call.participants.includes(me)) dismissIncoming();
          else state.setIncoming(call);
        }
        return;
      }
      case "call.declined": {
        if (event.userId === deps.me()) {
          if (state.incoming?.doriId === event.doriId) dismissIncoming();
          return;
        }
        const active = state.active;
        if (active?.call.doriId === event.doriId && active.phase !== "connected" && deps.chat(event.doriId)?.type === "direct") {
          deps.toast(TEXTS.declined, "info");
        }
        return;
      }
      case "call.ended":
        state.removeOngoing(event.doriId);
        if (state.incoming?.doriId === event.doriId) dismissIncoming();
        if (store().active?.call.doriId === event.doriId) {
          tearDown();
          tone("hangup");
        }
        return;
    }
  };

  const refreshCalls = async () => {
    try {
      const answer = await deps.api.state();
      if (!answer) return;
      store().setEnabled(answer.enabled);
      store().setOngoing(answer.calls);
    } catch {
      // The previous state stands until the next return to online.
    }
  };

  const resetCalls = async () => {
    dismissIncoming();
    tearDown();
    store().setOngoing([]);
    store().setEnabled(false);
  };

  const toggle = async (flip: (current: CallRoom) => Promise<unknown>) => {
    const current = room;
    if (!current) return;
    try {
      await flip(current);
    } catch (error) {
      deps.toast(deviceError(error), "error");
    }
    sync();
  };

  const startScreenShare = async (choice: ScreenShareOptions) => {
    const current = room;
    if (!current || !library) return;
    const { capture, publish } = screenShareOptions(choice, library.videoCodec(), library);
    try {
      await current.localParticipant.setScreenShareEnabled(true, capture, publish);
      store().patchActive({ screen: { ...choice } });
    } catch (error) {
      const name = typeof error === "object" && error !== null && "name" in error ? error.name : "";
      // The user closed the system's picker: nothing to say.
      if (name !== "NotAllowedError") deps.toast(TEXTS.shareFailed, "error");
    }
    sync();
  };

  const stopScreenShare = async () => {
    const current = room;
    if (!current) return;
    try {
      await current.localParticipant.setScreenShareEnabled(false);
    } catch {
      // The share ends with the track either way.
    }
    sync();
  };

  const enableAudioPlayback = async () => {
    const current = room;
    if (!current) return;
    try {
      await current.startAudio();
    } catch {
      // Still blocked; the offer stays.
    }
    sync();
  };

  const setCallVolume = (value: number) => {
    const volume = clampVolume(value);
    store().patchActive({ volume });
    if (!room || !library) return;
    const { Source } = library.Track;
    for (const participant of room.remoteParticipants.values()) {
      participant.setVolume(volume, Source.Microphone);
      participant.setVolume(volume, Source.ScreenShareAudio);
    }
  };

  return {
    startCall,
    joinCall,
    declineCall: (call) => {
      dismissIncoming();
      void deps.api.decline(call.doriId).catch(() => {});
    },
    hangup,
    handleCallEvent,
    refreshCalls,
    resetCalls,
    toggleMic: () => toggle((current) => current.localParticipant.setMicrophoneEnabled(!current.localParticipant.isMicrophoneEnabled)),
    toggleCamera: () => toggle((current) => current.localParticipant.setCameraEnabled(!current.localParticipant.isCameraEnabled)),
    startScreenShare,
    stopScreenShare,
    enableAudioPlayback,
    setPinned: (pinned) => store().patchActive({ pinned }),
    setMinimized: (minimized) => store().patchActive({ minimized }),
    setCallVolume,
  };
}
