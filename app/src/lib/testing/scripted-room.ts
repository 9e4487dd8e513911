import { ConnectionQuality, ConnectionState, RoomEvent, Track, type RoomOptions } from "livekit-client";
import type {
  CallLocalParticipant,
  CallPublication,
  CallRemoteParticipant,
  CallRoom,
  CallTrack,
  RoomListener,
} from "@/lib/calls";

// A media-server room as a script: it speaks the library's own event names and states, records
// what the engine asks of it, and lets a test (or a screen harness) make participants come and
// go and publish tracks.

export class ScriptedTrack implements CallTrack {
  readonly attached: HTMLMediaElement[] = [];
  constructor(
    readonly kind: Track.Kind,
    readonly sid: string,
    /** What a video element shows for this track in a browser: a stream, or nothing. */
    private readonly stream: MediaStream | null = null,
  ) {}

  attach(element?: HTMLMediaElement): HTMLMediaElement {
    const target = element ?? document.createElement(this.kind === Track.Kind.Audio ? "audio" : "video");
    if (this.stream) target.srcObject = this.stream;
    this.attached.push(target);
    return target;
  }

  detach(element: HTMLMediaElement): HTMLMediaElement {
    const index = this.attached.indexOf(element);
    if (index !== -1) this.attached.splice(index, 1);
    if (this.stream && element.srcObject === this.stream) element.srcObject = null;
    return element;
  }
}

export interface ParticipantScript {
  identity: string;
  name?: string;
  metadata?: string;
}

class ScriptedParticipant {
  readonly identity: string;
  name: string | undefined;
  metadata: string | undefined;
  isSpeaking = false;
  connectionQuality: ConnectionQuality = ConnectionQuality.Good;
  readonly publications = new Map<Track.Source, { isMuted: boolean; trackSid: string; track?: ScriptedTrack }>();

  constructor(script: ParticipantScript) {
    this.identity = script.identity;
    this.name = script.name;
    this.metadata = script.metadata;
  }

  getTrackPublication(source: Track.Source): CallPublication | undefined {
    return this.publications.get(source);
  }
}

export class ScriptedRemoteParticipant extends ScriptedParticipant implements CallRemoteParticipant {
  readonly volumes: [number, Track.Source | undefined][] = [];
  setVolume(volume: number, source?: Track.Source.Microphone | Track.Source.ScreenShareAudio): void {
    this.volumes.push([volume, source]);
  }
}

export type DeviceKind = "microphone" | "camera" | "screen";

export class ScriptedLocalParticipant extends ScriptedParticipant implements CallLocalParticipant {
  /** Every request, with the capture and publish options it carried. */
  readonly requests: { device: DeviceKind; enabled: boolean; capture?: unknown; publish?: unknown }[] = [];
  /** The next request for a device fails with this error. */
  readonly failNext = new Map<DeviceKind, Error>();
  private readonly on = { microphone: false, camera: false, screen: false };

  constructor(
    script: ParticipantScript,
    private readonly room: ScriptedRoom,
  ) {
    super(script);
  }

  get isMicrophoneEnabled() {
    return this.on.microphone;
  }
  get isCameraEnabled() {
    return this.on.camera;
  }
  get isScreenShareEnabled() {
    return this.on.screen;
  }

  private async request(device: DeviceKind, enabled: boolean, capture?: unknown, publish?: unknown): Promise<unknown> {
    this.requests.push({ device, enabled, ...(capture !== undefined ? { capture } : {}), ...(publish !== undefined ? { publish } : {}) });
    await Promise.resolve();
    const failure = this.failNext.get(device);
    if (failure) {
      this.failNext.delete(device);
      throw failure;
    }
    this.on[device] = enabled;
    const source = { microphone: Track.Source.Microphone, camera: Track.Source.Camera, screen: Track.Source.ScreenShare }[device];
    if (enabled) {
      const kind = device === "microphone" ? Track.Kind.Audio : Track.Kind.Video;
      const track = new ScriptedTrack(kind, `local-${device}`, this.room.localStreams.get(device) ?? null);
      this.publications.set(source, { isMuted: false, trackSid: track.sid, track });
    } else {
      this.publications.delete(source);
    }
    this.room.emit(enabled ? RoomEvent.LocalTrackPublished : RoomEvent.LocalTrackUnpublished);
    return undefined;
  }

  setMicrophoneEnabled(enabled: boolean, capture?: unknown, publish?: unknown) {
    return this.request("microphone", enabled, capture, publish);
  }
  setCameraEnabled(enabled: boolean, capture?: unknown, publish?: unknown) {
    return this.request("camera", enabled, capture, publish);
  }
  setScreenShareEnabled(enabled: boolean, capture?: unknown, publish?: unknown) {
    return this.request("screen", enabled, capture, publish);
  }
}

export class ScriptedRoom implements CallRoom {
  state: ConnectionState = ConnectionState.Disconnected;
  canPlaybackAudio = true;
  readonly localParticipant: ScriptedLocalParticipant;
  readonly remoteParticipants = new Map<string, ScriptedRemoteParticipant>();
  readonly connects: { url: string; token: string }[] = [];
  disconnects = 0;
  startAudioCalls = 0;
  /** When set, `connect` fails with it (emitting `Disconnected` first, as the library does). */
  connectFailure: Error | null = null;
  /** When set, `connect` waits for it. */
  connectGate: Promise<void> | null = null;
  /** Streams the local tracks show in a browser harness. */
  readonly localStreams = new Map<DeviceKind, MediaStream>();
  private listeners = new Map<string, Set<(...args: unknown[]) => void>>();

  constructor(
    readonly options: RoomOptions,
    local: ParticipantScript = { identity: "me.this-device", name: "Я" },
  ) {
    this.localParticipant = new ScriptedLocalParticipant(local, this);
  }

  on(event: RoomEvent, listener: RoomListener): this {
    const set = this.listeners.get(event) ?? new Set();
    set.add(listener as unknown as (...args: unknown[]) => void);
    this.listeners.set(event, set);
    return this;
  }

  removeAllListeners(): this {
    this.listeners = new Map();
    return this;
  }

  listenerCount(): number {
    let count = 0;
    for (const set of this.listeners.values()) count += set.size;
    return count;
  }

  emit(event: RoomEvent, ...args: unknown[]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
  }

  async connect(url: string, token: string): Promise<void> {
    this.connects.push({ url, token });
    this.state = ConnectionState.Connecting;
    if (this.connectGate) await this.connectGate;
    await Promise.resolve();
    if (this.connectFailure) {
      this.state = ConnectionState.Disconnected;
      this.emit(RoomEvent.Disconnected);
      throw this.connectFailure;
    }
    this.state = ConnectionState.Connected;
    this.emit(RoomEvent.Connected);
  }

  async disconnect(): Promise<void> {
    this.disconnects += 1;
    this.state = ConnectionState.Disconnected;
    this.emit(RoomEvent.Disconnected);
  }

  async startAudio(): Promise<void> {
    this.startAudioCalls += 1;
  }

  // What the media server does, scripted.

  join(script: ParticipantScript): ScriptedRemoteParticipant {
    const participant = new ScriptedRemoteParticipant(script);
    this.remoteParticipants.set(participant.identity, participant);
    this.emit(RoomEvent.ParticipantConnected, participant);
    return participant;
  }

  leave(identity: string): void {
    const participant = this.remoteParticipants.get(identity);
    if (!participant) return;
    this.remoteParticipants.delete(identity);
    this.emit(RoomEvent.ParticipantDisconnected, participant);
  }

  publish(identity: string, source: Track.Source, stream: MediaStream | null = null): ScriptedTrack {
    const participant = this.remoteParticipants.get(identity)!;
    const kind = source === Track.Source.Microphone || source === Track.Source.ScreenShareAudio ? Track.Kind.Audio : Track.Kind.Video;
    const track = new ScriptedTrack(kind, `${identity}-${source}`, stream);
    const publication = { isMuted: false, trackSid: track.sid, track };
    participant.publications.set(source, publication);
    this.emit(RoomEvent.TrackSubscribed, track, publication, participant);
    return track;
  }

  unpublish(identity: string, source: Track.Source): void {
    const participant = this.remoteParticipants.get(identity)!;
    const publication = participant.publications.get(source);
    if (!publication) return;
    participant.publications.delete(source);
    this.emit(RoomEvent.TrackUnsubscribed, publication.track, publication, participant);
  }

  speaking(identities: readonly string[]): void {
    const all = [this.localParticipant, ...this.remoteParticipants.values()];
    for (const participant of all) participant.isSpeaking = identities.includes(participant.identity);
    this.emit(RoomEvent.ActiveSpeakersChanged, all.filter((p) => p.isSpeaking));
  }

  quality(identity: string, quality: ConnectionQuality): void {
    const participant = identity === this.localParticipant.identity ? this.localParticipant : this.remoteParticipants.get(identity)!;
    participant.connectionQuality = quality;
    this.emit(RoomEvent.ConnectionQualityChanged, quality, participant);
  }

  reconnecting(): void {
    this.state = ConnectionState.Reconnecting;
    this.emit(RoomEvent.Reconnecting);
  }

  reconnected(): void {
    this.state = ConnectionState.Connected;
    this.emit(RoomEvent.Reconnected);
  }

  /** The media server drops the room for good. */
  drop(): void {
    this.state = ConnectionState.Disconnected;
    this.emit(RoomEvent.Disconnected);
  }

  blockAudio(blocked: boolean): void {
    this.canPlaybackAudio = !blocked;
    this.emit(RoomEvent.AudioPlaybackStatusChanged, !blocked);
  }
}
