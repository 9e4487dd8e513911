export type ToneKind = "ringtone" | "ringback" | "hangup" | "message";

/** One beep: every frequency sounds together, through one envelope. Times in seconds. */
export interface Beep {
  at: number;
  duration: number;
  frequencies: readonly number[];
  gain: number;
}

export interface ToneShape {
  beeps: readonly Beep[];
  /** Seconds between pattern starts for a repeating tone; null plays once. */
  period: number | null;
}

const beep = (at: number, duration: number, frequencies: readonly number[], gain: number): Beep => ({
  at,
  duration,
  frequencies,
  gain,
});

const A5 = 880;
const D6 = 1174.66;

export const TONES: Readonly<Record<ToneKind, ToneShape>> = {
  ringtone: {
    beeps: [beep(0, 0.22, [A5], 0.16), beep(0.26, 0.22, [D6], 0.16), beep(0.6, 0.22, [A5], 0.16), beep(0.86, 0.32, [D6], 0.16)],
    period: 2.4,
  },
  ringback: { beeps: [beep(0, 1, [425], 0.08)], period: 5 },
  hangup: {
    beeps: [beep(0, 0.14, [480, 620], 0.1), beep(0.2, 0.14, [480, 620], 0.1), beep(0.4, 0.14, [480, 620], 0.1)],
    period: null,
  },
  message: { beeps: [beep(0, 0.09, [1318.5], 0.07), beep(0.08, 0.14, [1760], 0.06)], period: null },
};

/** Rise to the peak and the fall back to silence, in seconds. */
export const ATTACK_SEC = 0.02;
export const RELEASE_SEC = 0.04;
/** How far ahead of now a tone's first beep is placed. */
export const ONE_SHOT_LEAD_SEC = 0.01;
export const REPEAT_LEAD_SEC = 0.05;
/** How often a repeating tone tops up its schedule. */
export const SCHEDULER_INTERVAL_MS = 500;
