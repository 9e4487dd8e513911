import { describe, expect, it } from "vitest";
import { fromBase64 } from "@/lib/base64";
import { packWaveform, unpackWaveform } from "./waveform";

const bytesOf = (waveform: string) => Array.from(fromBase64(waveform));

/** Consecutive runs of equal bytes: [value, run length]. */
function runs(bytes: number[]): [number, number][] {
  const out: [number, number][] = [];
  for (const byte of bytes) {
    const last = out.at(-1);
    if (last && last[0] === byte) last[1] += 1;
    else out.push([byte, 1]);
  }
  return out;
}

describe("packWaveform", () => {
  it.each<[string, number[], number[]]>([
    ["silence throughout", Array(500).fill(0), Array(64).fill(0)],
    ["no levels at all", [], Array(64).fill(0)],
    ["levels under the quietest reference", Array(64).fill(0.005), Array(64).fill(128)],
    ["one level per bucket, scaled to the loudest", Array.from({ length: 64 }, (_, i) => (i === 10 ? 0.5 : 0.25)), Array.from({ length: 64 }, (_, i) => (i === 10 ? 255 : 128))],
    ["negative and unreadable levels, as silence", [-1, Number.NaN, Number.POSITIVE_INFINITY, 1, ...Array(60).fill(0)], [0, 0, 0, 255, ...Array(60).fill(0)]],
    ["the peak of each slice", Array.from({ length: 128 }, (_, i) => (i % 2 === 0 ? 0.1 : 0.2)), Array(64).fill(255)],
  ])("packs %s", (_, levels, expected) => {
    const waveform = packWaveform(levels);
    expect(waveform).toHaveLength(88);
    expect(bytesOf(waveform)).toEqual(expected);
  });

  it("shares ten levels out over the buckets, six or seven each, in order", () => {
    const levels = Array.from({ length: 10 }, (_, i) => (i + 1) / 10);
    const bytes = bytesOf(packWaveform(levels));
    expect(bytes).toHaveLength(64);
    const shares = runs(bytes);
    expect(shares.map(([value]) => value)).toEqual(levels.map((l) => Math.round(l * 255)));
    expect(shares.every(([, length]) => length === 6 || length === 7)).toBe(true);
    expect(shares.reduce((sum, [, length]) => sum + length, 0)).toBe(64);
  });

  it("takes another number of buckets", () => {
    expect(bytesOf(packWaveform([0.2, 0.4], 4))).toEqual([128, 128, 255, 255]);
  });
});

describe("unpackWaveform", () => {
  it.each<[string, string | null | undefined, number[] | null]>([
    ["no waveform", null, null],
    ["an empty one", "", null],
    ["text that is not base64", "не base64!", null],
    ["three bytes", "AID/", [0, 128 / 255, 1]],
  ])("reads %s", (_, waveform, expected) => {
    expect(unpackWaveform(waveform)).toEqual(expected);
  });

  it("reads back what was packed, at most one level per bucket", () => {
    const levels = Array.from({ length: 64 }, (_, i) => i / 63);
    const read = unpackWaveform(packWaveform(levels))!;
    expect(read).toHaveLength(64);
    read.forEach((value, i) => expect(value).toBeCloseTo(levels[i]!, 2));
    expect(unpackWaveform(packWaveform(levels), 16)).toHaveLength(16);
  });
});
