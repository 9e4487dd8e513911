import {
  ATTACK_SEC,
  ONE_SHOT_LEAD_SEC,
  RELEASE_SEC,
  REPEAT_LEAD_SEC,
  SCHEDULER_INTERVAL_MS,
  TONES,
  type Beep,
  type ToneKind,
} from "./tone-table";

// Every tone is synthesised on the spot from sine oscillators; nothing is loaded or decoded.
// Beeps are placed on the audio context's own clock, so the scheduler timer's jitter never moves
// the rhythm: it only has to keep about one period queued ahead.

/** The part of Web Audio the tones use. */
export interface ToneContext {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: AudioNode;
  resume(): Promise<void>;
  createGain(): GainNode;
  createOscillator(): OscillatorNode;
}

export interface ToneEnvironment {
  /** The page's one audio context, made on first use; null where there is no Web Audio. */
  context(): ToneContext | null;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export type StopTone = () => void;
const nothing: StopTone = () => {};

function scheduleBeep(context: ToneContext, output: AudioNode, beep: Beep, start: number): void {
  const end = start + beep.duration;
  const envelope = context.createGain();
  envelope.gain.setValueAtTime(0, start);
  envelope.gain.linearRampToValueAtTime(beep.gain, start + ATTACK_SEC);
  envelope.gain.setValueAtTime(beep.gain, Math.max(start + ATTACK_SEC, end - RELEASE_SEC));
  envelope.gain.linearRampToValueAtTime(0, end);
  envelope.connect(output);
  let playing = beep.frequencies.length;
  for (const frequency of beep.frequencies) {
    const oscillator = context.createOscillator();
    oscillator.type = "sine";
    oscillator.frequency.setValueAtTime(frequency, start);
    oscillator.connect(envelope);
    oscillator.onended = () => {
      oscillator.disconnect();
      playing -= 1;
      if (playing === 0) envelope.disconnect();
    };
    oscillator.start(start);
    oscillator.stop(end);
  }
}

export function createTonePlayer(environment: ToneEnvironment): (kind: ToneKind) => StopTone {
  return (kind) => {
    let context: ToneContext | null;
    try {
      context = environment.context();
    } catch {
      context = null;
    }
    if (!context) return nothing;
    if (context.state === "suspended") {
      // Without a user gesture the engine may refuse; the tone is then simply not heard.
      try {
        void context.resume().catch(() => {});
      } catch {
        // As above.
      }
    }
    const ctx = context;
    const output = ctx.createGain();
    output.connect(ctx.destination);
    const shape = TONES[kind];
    const pattern = (start: number) => {
      for (const beep of shape.beeps) scheduleBeep(ctx, output, beep, start + beep.at);
    };

    if (shape.period === null) {
      pattern(ctx.currentTime + ONE_SHOT_LEAD_SEC);
      return nothing;
    }

    const period = shape.period;
    let next = ctx.currentTime + REPEAT_LEAD_SEC;
    const topUp = () => {
      const now = ctx.currentTime;
      // A page whose timers were held back for longer than a period skips the patterns it
      // missed rather than playing them all at once.
      if (next < now) next += Math.ceil((now - next) / period) * period;
      while (next < now + period) {
        pattern(next);
        next += period;
      }
    };
    topUp();
    const timer = environment.setInterval(topUp, SCHEDULER_INTERVAL_MS);
    let stopped = false;
    return () => {
      if (stopped) return;
      stopped = true;
      environment.clearInterval(timer);
      output.disconnect();
    };
  };
}

type AudioContextConstructor = new () => ToneContext;

function pageAudioContext(): () => ToneContext | null {
  let context: ToneContext | null | undefined;
  return () => {
    if (context !== undefined) return context;
    const scope = globalThis as { AudioContext?: AudioContextConstructor; webkitAudioContext?: AudioContextConstructor };
    const Constructor = scope.AudioContext ?? scope.webkitAudioContext;
    context = Constructor ? new Constructor() : null;
    return context;
  };
}

/** Starts a tone; the answer stops it (for the one-shot tones, it does nothing). */
export const playTone: (kind: ToneKind) => StopTone = createTonePlayer({
  context: pageAudioContext(),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
});
