import { NoteRecorder, pickMime, unpackWaveform } from "@/lib/recorder";
import { playTone } from "@/lib/tones";

// The page's own note recorder and tones, bundled and run inside the host's page by the native
// suite: capture, recording and playback go through the engine's GStreamer back end.

export interface RecordedVoice {
  name: string;
  type: string;
  size: number;
  durationMs: number;
  /** The packed waveform's loudest byte. */
  loudest: number;
  /** How the recorded file played back in an audio element. */
  playback: { duration: number; played: string; advanced: boolean };
}

const later = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function playBack(file: File): Promise<RecordedVoice["playback"]> {
  const audio = new Audio(URL.createObjectURL(file));
  await new Promise<void>((resolve, reject) => {
    audio.onloadedmetadata = () => resolve();
    audio.onerror = () => reject(new Error(`the recording does not load: media error ${audio.error?.code}`));
  });
  const played = await audio.play().then(
    () => "playing",
    (error: unknown) => String(error),
  );
  const deadline = performance.now() + 5000;
  while (audio.currentTime === 0 && performance.now() < deadline) await later(50);
  const advanced = audio.currentTime > 0;
  audio.pause();
  return { duration: audio.duration, played, advanced };
}

async function recordVoice(ms: number): Promise<RecordedVoice> {
  const recorder = await NoteRecorder.start("voice", () => undefined);
  await later(ms);
  const note = await recorder.stop();
  const levels = unpackWaveform(note.waveform) ?? [];
  return {
    name: note.file.name,
    type: note.file.type,
    size: note.file.size,
    durationMs: note.durationMs,
    loudest: Math.round(Math.max(0, ...levels) * 255),
    playback: await playBack(note.file),
  };
}

/** Plays the ringtone with no gesture behind it; answers the page's audio context's state once it settles. */
async function ringWithoutGesture(): Promise<{ state: string; clockMoved: boolean }> {
  const made: AudioContext[] = [];
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(options?: AudioContextOptions) {
      super(options);
      made.push(this);
    }
  };
  const stop = playTone("ringtone");
  window.AudioContext = Original;
  const context = made[0];
  if (!context) throw new Error("the tone made no audio context");
  const deadline = performance.now() + 5000;
  while (context.state !== "running" && performance.now() < deadline) await later(50);
  const start = context.currentTime;
  await later(300);
  const clockMoved = context.currentTime > start;
  stop();
  return { state: context.state, clockMoved };
}

const pickMimes = async () => ({ voice: pickMime("voice") ?? null, video_note: pickMime("video_note") ?? null });

(window as unknown as { notesProbe: unknown }).notesProbe = { pickMimes, recordVoice, ringWithoutGesture };
