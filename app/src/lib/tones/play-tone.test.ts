import { describe, expect, it, vi } from "vitest";
import { createTonePlayer, type ToneContext } from "./play-tone";

// A recording stand-in for Web Audio: every oscillator with its frequency and start and stop
// times, every gain automation, and which nodes were cut off from the speakers.

interface FakeNode {
  kind: "gain" | "oscillator";
  connectedTo: FakeNode | "speakers" | null;
  disconnected: boolean;
}
interface FakeGain extends FakeNode {
  kind: "gain";
  automation: [string, number, number][];
}
interface FakeOscillator extends FakeNode {
  kind: "oscillator";
  frequency: number;
  start: number;
  stop: number;
  type: string;
}

class FakeContext {
  currentTime = 0;
  state = "running";
  resumes = 0;
  resumeAnswer: Promise<void> = Promise.resolve();
  readonly destination = "speakers";
  readonly gains: FakeGain[] = [];
  readonly oscillators: FakeOscillator[] = [];

  resume() {
    this.resumes += 1;
    return this.resumeAnswer;
  }

  private node<T extends FakeNode>(node: T): T {
    const methods = {
      connect: (to: FakeNode | "speakers") => {
        node.connectedTo = to;
      },
      disconnect: () => {
        node.disconnected = true;
      },
    };
    return Object.assign(node, methods);
  }

  createGain() {
    const gain = this.node<FakeGain>({ kind: "gain", connectedTo: null, disconnected: false, automation: [] });
    const record = (name: string) => (value: number, at: number) => gain.automation.push([name, value, at]);
    Object.assign(gain, { gain: { setValueAtTime: record("set"), linearRampToValueAtTime: record("ramp") } });
    this.gains.push(gain);
    return gain;
  }

  createOscillator() {
    const oscillator = this.node<FakeOscillator>({
      kind: "oscillator",
      connectedTo: null,
      disconnected: false,
      frequency: 0,
      start: Number.NaN,
      stop: Number.NaN,
      type: "",
    });
    Object.assign(oscillator, {
      frequency: { setValueAtTime: (value: number) => Object.assign(oscillator, { frequency: value }) },
      start: (at: number) => Object.assign(oscillator, { start: at }),
      stop: (at: number) => Object.assign(oscillator, { stop: at }),
    });
    // Each recorder replaces itself with the value it was called with.
    this.oscillators.push(oscillator);
    return oscillator;
  }

  /** The output node a beep's oscillator ends up in. */
  outputOf(oscillator: FakeOscillator): FakeGain {
    return (oscillator.connectedTo as FakeGain).connectedTo as FakeGain;
  }

  /** Beeps as [frequency, start, duration], rounded to the microsecond. */
  beeps(): [number, number, number][] {
    const r = (x: number) => Math.round(x * 1e6) / 1e6;
    return this.oscillators.map((o) => [o.frequency, r(o.start), r(o.stop - o.start)]);
  }
}

function harness(context: FakeContext | null = new FakeContext()) {
  const timers = new Map<number, () => void>();
  let lastTimer = 0;
  const play = createTonePlayer({
    context: () => context as unknown as ToneContext | null,
    setInterval: (run) => {
      timers.set(++lastTimer, run);
      return lastTimer;
    },
    clearInterval: (handle) => timers.delete(handle as number),
  });
  /** Moves the audio clock to `at` seconds and runs the scheduler there, as a late timer would. */
  const tickAt = (at: number) => {
    if (context) context.currentTime = at;
    for (const run of [...timers.values()]) run();
  };
  return { context: context!, play, timers, tickAt };
}

const pattern = (start: number) => [
  [880, start, 0.22],
  [1174.66, start + 0.26, 0.22],
  [880, start + 0.6, 0.22],
  [1174.66, start + 0.86, 0.32],
];
const round = (rows: number[][]) => rows.map(([f, s, d]) => [f, Math.round(s! * 1e6) / 1e6, d]);

describe("the ringtone's schedule", () => {
  it("starts 50 ms after the call and repeats every 2.4 s, with late timers neither skipping nor doubling", () => {
    const { context, play, tickAt } = harness();
    context.currentTime = 10;
    play("ringtone");
    expect(context.beeps()).toEqual(round(pattern(10.05)));

    // The scheduler runs every 500 ms, but here up to 250 ms late, and once a whole 1.2 s late.
    for (const at of [10.5, 11.25, 11.5, 12.2, 12.75, 13.95, 14.2, 14.95, 15.2, 15.45, 16.2]) tickAt(at);
    const starts = [10.05, 12.45, 14.85, 17.25];
    expect(context.beeps()).toEqual(round(starts.flatMap(pattern)));
  });

  it("keeps about one period queued: the next pattern is placed less than a period ahead", () => {
    const { context, play, tickAt } = harness();
    play("ringback");
    expect(context.beeps()).toEqual([[425, 0.05, 1]]);
    tickAt(0.5);
    expect(context.beeps()).toEqual([
      [425, 0.05, 1],
      [425, 5.05, 1],
    ]);
    tickAt(1);
    expect(context.oscillators).toHaveLength(2);
  });

  it("skips the patterns a page held in the background missed instead of playing them at once", () => {
    const { context, play, tickAt } = harness();
    play("ringtone");
    tickAt(0.5);
    tickAt(30);
    const starts = context.oscillators.filter((_, i) => i % 4 === 0).map((o) => Math.round(o.start * 100) / 100);
    expect(starts).toEqual([0.05, 2.45, 31.25]);
  });
});

describe("one-shot tones", () => {
  it.each([
    {
      kind: "hangup" as const,
      beeps: [
        [480, 0.01, 0.14],
        [620, 0.01, 0.14],
        [480, 0.21, 0.14],
        [620, 0.21, 0.14],
        [480, 0.41, 0.14],
        [620, 0.41, 0.14],
      ],
      peaks: [0.1, 0.1, 0.1],
    },
    {
      kind: "message" as const,
      beeps: [
        [1318.5, 0.01, 0.09],
        [1760, 0.09, 0.14],
      ],
      peaks: [0.07, 0.06],
    },
  ])("$kind plays its beeps 10 ms ahead, once", ({ kind, beeps, peaks }) => {
    const { context, play, timers } = harness();
    const stop = play(kind);
    expect(context.beeps()).toEqual(beeps);
    expect(timers.size).toBe(0);
    // The gain nodes after the tone's own output are one envelope per beep.
    expect(context.gains.slice(1).map((g) => g.automation[1]![1])).toEqual(peaks);
    stop();
    expect(context.gains[0]!.disconnected).toBe(false);
  });

  it("two message tones in quick succession overlap, each through its own output", () => {
    const { context, play } = harness();
    play("message");
    context.currentTime = 0.05;
    play("message");
    expect(context.beeps()).toEqual([
      [1318.5, 0.01, 0.09],
      [1760, 0.09, 0.14],
      [1318.5, 0.06, 0.09],
      [1760, 0.14, 0.14],
    ]);
    const outputs = new Set(context.oscillators.map((o) => context.outputOf(o)));
    expect(outputs.size).toBe(2);
    for (const output of outputs) expect(output.connectedTo).toBe("speakers");
  });
});

describe("a beep's envelope", () => {
  it("rises over 20 ms, holds, and falls to silence over the last 40 ms", () => {
    const { context, play } = harness();
    play("ringback");
    const envelope = context.oscillators[0]!.connectedTo as FakeGain;
    expect(envelope.automation.map(([name, value, at]) => [name, value, Math.round(at * 1e6) / 1e6])).toEqual([
      ["set", 0, 0.05],
      ["ramp", 0.08, 0.07],
      ["set", 0.08, 1.01],
      ["ramp", 0, 1.05],
    ]);
    expect(context.oscillators[0]!.type).toBe("sine");
  });
});

describe("stopping", () => {
  it("silences a ringback in the middle of its beep and schedules nothing more", () => {
    const { context, play, timers, tickAt } = harness();
    const stop = play("ringback");
    tickAt(0.5);
    const output = context.outputOf(context.oscillators[0]!);
    stop();
    expect(output.disconnected).toBe(true);
    expect(timers.size).toBe(0);
    const scheduled = context.oscillators.length;
    tickAt(6);
    expect(context.oscillators).toHaveLength(scheduled);
    stop();
  });
});

describe("without Web Audio", () => {
  it.each([
    ["no audio context", () => null],
    [
      "a context that cannot be made",
      () => {
        throw new Error("not allowed");
      },
    ],
  ])("%s: every tone is silent and stopping is harmless", (_, context) => {
    const play = createTonePlayer({ context: context as () => null, setInterval: vi.fn(), clearInterval: vi.fn() });
    for (const kind of ["ringtone", "ringback", "hangup", "message"] as const) {
      const stop = play(kind);
      expect(() => stop()).not.toThrow();
    }
  });
});

describe("a suspended context", () => {
  it("is asked to resume without waiting, and a refusal is ignored", async () => {
    const context = new FakeContext();
    context.state = "suspended";
    context.resumeAnswer = Promise.reject(new Error("no gesture"));
    const { play } = harness(context);
    play("ringtone")();
    expect(context.resumes).toBe(1);
    expect(context.oscillators).toHaveLength(4);
    await Promise.resolve();
  });
});
