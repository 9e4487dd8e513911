import { useSettings, type SettingsValues } from "@/stores/settings";
import type { NoteKind } from "./limits";
import { baseType, noteFileName, pickMime } from "./mime";
import { packWaveform } from "./waveform";

export const CHUNK_MS = 250;
export const LEVEL_MS = 60;
const FFT_SIZE = 1024;
const AUDIO_BITS = 64_000;
const VIDEO_BITS = 1_200_000;

export interface RecordedNote {
  file: File;
  kind: NoteKind;
  /** Whole milliseconds from the start of recording to the stop request. */
  durationMs: number;
  /** Packed levels; 64 zero bytes when none were measured. */
  waveform: string;
}

/** What the recorder takes from the web view; the real APIs unless a test hands in its own. */
export interface RecorderEnvironment {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  createRecorder(stream: MediaStream, options: MediaRecorderOptions): MediaRecorder;
  /** Null where Web Audio is missing: the note records without levels. */
  createAudioContext(): AudioContext | null;
  /** Milliseconds, monotonic. */
  now(): number;
  /** Wall-clock time, for the file name. */
  date(): Date;
}

export const webRecorderEnvironment = (): RecorderEnvironment => ({
  getUserMedia: (constraints) => navigator.mediaDevices.getUserMedia(constraints),
  createRecorder: (stream, options) => new MediaRecorder(stream, options),
  createAudioContext: () => (typeof AudioContext === "undefined" ? null : new AudioContext()),
  now: () => performance.now(),
  date: () => new Date(),
});

/** Capture settings: audio processing as stored (music mode plays no part), chosen devices. */
export function captureConstraints(kind: NoteKind, settings: Pick<SettingsValues, "audio" | "devices">): MediaStreamConstraints {
  const { audio, devices } = settings;
  const constraints: MediaStreamConstraints = {
    audio: {
      echoCancellation: audio.echoCancellation,
      noiseSuppression: audio.noiseSuppression,
      autoGainControl: audio.autoGainControl,
      ...(devices.microphone !== null ? { deviceId: { exact: devices.microphone } } : {}),
    },
  };
  if (kind === "video_note") {
    constraints.video = {
      width: { ideal: 480 },
      height: { ideal: 480 },
      aspectRatio: { ideal: 1 },
      frameRate: { ideal: 30 },
      ...(devices.camera !== null ? { deviceId: { exact: devices.camera } } : { facingMode: "user" }),
    };
  }
  return constraints;
}

/** Root mean square of (byte − 128) / 128 over one time-domain frame. */
export function frameLevel(frame: Uint8Array): number {
  if (frame.length === 0) return 0;
  let sum = 0;
  for (const byte of frame) {
    const sample = (byte - 128) / 128;
    sum += sample * sample;
  }
  return Math.sqrt(sum / frame.length);
}

/** One running recording of a voice or video note, with its sound level measured as it goes. */
export class NoteRecorder {
  private readonly chunks: Blob[] = [];
  private readonly levels: number[] = [];
  private levelTimer: ReturnType<typeof setInterval> | undefined;
  private audio: AudioContext | null = null;
  private released = false;

  private constructor(
    readonly kind: NoteKind,
    /** The captured stream, for the video note's preview. */
    readonly stream: MediaStream,
    private readonly recorder: MediaRecorder,
    private readonly pickedType: string | undefined,
    private readonly env: RecorderEnvironment,
    private readonly startedAt: number,
  ) {}

  /** Asks for capture and starts; rejects with the web view's error when capture is refused. */
  static async start(
    kind: NoteKind,
    onLevel: (level: number) => void,
    env: RecorderEnvironment = webRecorderEnvironment(),
  ): Promise<NoteRecorder> {
    const stream = await env.getUserMedia(captureConstraints(kind, useSettings.getState()));
    const type = pickMime(kind);
    let recorder: MediaRecorder;
    try {
      recorder = env.createRecorder(stream, {
        ...(type !== undefined ? { mimeType: type } : {}),
        audioBitsPerSecond: AUDIO_BITS,
        ...(kind === "video_note" ? { videoBitsPerSecond: VIDEO_BITS } : {}),
      });
    } catch (error) {
      for (const track of stream.getTracks()) track.stop();
      throw error;
    }
    const note = new NoteRecorder(kind, stream, recorder, type, env, env.now());
    recorder.addEventListener("dataavailable", (event) => {
      if (event.data.size > 0) note.chunks.push(event.data);
    });
    recorder.start(CHUNK_MS);
    note.measure(onLevel);
    return note;
  }

  get elapsedMs(): number {
    return this.env.now() - this.startedAt;
  }

  async stop(): Promise<RecordedNote> {
    const durationMs = Math.round(this.elapsedMs);
    if (this.recorder.state !== "inactive") {
      await new Promise<void>((resolve) => {
        this.recorder.addEventListener("stop", () => resolve(), { once: true });
        this.recorder.stop();
      });
    }
    this.release();
    const type = this.recorder.mimeType || this.pickedType || "";
    const file = new File(this.chunks, noteFileName(this.kind, type, this.env.date()), { type: baseType(type) });
    return { file, kind: this.kind, durationMs, waveform: packWaveform(this.levels) };
  }

  /** Stops and drops the recording. */
  cancel(): void {
    if (this.recorder.state !== "inactive") {
      try {
        this.recorder.stop();
      } catch {
        // Already stopping.
      }
    }
    this.release();
  }

  private measure(onLevel: (level: number) => void): void {
    try {
      this.audio = this.env.createAudioContext();
      if (!this.audio) return;
      const analyser = this.audio.createAnalyser();
      analyser.fftSize = FFT_SIZE;
      this.audio.createMediaStreamSource(this.stream).connect(analyser);
      const frame = new Uint8Array(FFT_SIZE);
      this.levelTimer = setInterval(() => {
        analyser.getByteTimeDomainData(frame);
        const value = frameLevel(frame);
        this.levels.push(value);
        onLevel(Math.min(1, 3 * value));
      }, LEVEL_MS);
    } catch {
      // No meter and an all-zero waveform; the note still records.
      this.closeAudio();
    }
  }

  private release(): void {
    if (this.released) return;
    this.released = true;
    clearInterval(this.levelTimer);
    for (const track of this.stream.getTracks()) track.stop();
    this.closeAudio();
  }

  private closeAudio(): void {
    const audio = this.audio;
    this.audio = null;
    try {
      audio?.close().catch(() => undefined);
    } catch {
      // Closed already.
    }
  }
}
