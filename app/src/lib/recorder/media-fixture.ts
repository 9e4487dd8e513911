import { vi } from "vitest";
import type { RecorderEnvironment } from "./note-recorder";

// Test stand-ins for the web view's capture, recorder and Web Audio: what they were asked for,
// what they deliver and whether they were released.

export class FakeMediaRecorder extends EventTarget {
  static readonly DEFAULT_SUPPORTED: readonly string[] = ["audio/webm;codecs=opus", "video/webm;codecs=vp8,opus"];
  static supported = new Set<string>(FakeMediaRecorder.DEFAULT_SUPPORTED);
  /** Every recorder made, oldest first. */
  static created: FakeMediaRecorder[] = [];
  static isTypeSupported(type: string): boolean {
    return FakeMediaRecorder.supported.has(type);
  }

  state: RecordingState = "inactive";
  readonly mimeType: string;
  timeslice: number | undefined;
  /** Delivered with the stop, as the web view hands over its last chunk. */
  lastChunk: Blob = new Blob(["tail"]);

  constructor(
    readonly stream: MediaStream,
    readonly options: MediaRecorderOptions,
  ) {
    super();
    this.mimeType = options.mimeType ?? "";
    FakeMediaRecorder.created.push(this);
  }

  start(timeslice?: number): void {
    this.state = "recording";
    this.timeslice = timeslice;
  }

  /** One chunk, as the web view delivers them every time slice. */
  emit(data: Blob): void {
    this.dispatchEvent(Object.assign(new Event("dataavailable"), { data }));
  }

  stop(): void {
    if (this.state === "inactive") throw new DOMException("not recording", "InvalidStateError");
    this.state = "inactive";
    void Promise.resolve().then(() => {
      this.emit(this.lastChunk);
      this.dispatchEvent(new Event("stop"));
    });
  }
}

export function fakeStream(kinds: string[] = ["audio"]) {
  const tracks = kinds.map((kind) => ({ kind, stop: vi.fn() }));
  return { stream: { getTracks: () => tracks } as unknown as MediaStream, tracks };
}

/** An audio context whose analyser hears a square wave of `signal.amplitude` (0..128). */
export function fakeAudio(signal = { amplitude: 0 }) {
  const close = vi.fn(async () => undefined);
  const context = {
    createAnalyser: () => ({
      fftSize: 0,
      getByteTimeDomainData(frame: Uint8Array) {
        for (let i = 0; i < frame.length; i++) frame[i] = 128 + (i % 2 === 0 ? signal.amplitude : -signal.amplitude);
      },
    }),
    createMediaStreamSource: () => ({ connect: () => undefined }),
    close,
  } as unknown as AudioContext;
  return { context, close, signal };
}

/** A recorder environment over the fakes, timed by the (fake) clock of Date.now. */
export function fakeEnvironment(options: { kinds?: string[]; audio?: AudioContext | null; refuse?: Error } = {}) {
  const { stream, tracks } = fakeStream(options.kinds);
  const recorders: FakeMediaRecorder[] = [];
  const asked: MediaStreamConstraints[] = [];
  const env: RecorderEnvironment = {
    getUserMedia: async (constraints) => {
      asked.push(constraints);
      if (options.refuse) throw options.refuse;
      return stream;
    },
    createRecorder: (s, recorderOptions) => {
      const recorder = new FakeMediaRecorder(s, recorderOptions);
      recorders.push(recorder);
      return recorder as unknown as MediaRecorder;
    },
    createAudioContext: () => (options.audio === undefined ? null : options.audio),
    now: () => Date.now(),
    date: () => new Date(Date.now()),
  };
  return { env, stream, tracks, recorders, asked };
}
