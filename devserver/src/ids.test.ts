import { uuidSchema } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import { formatUuidV7, IdSource, seededBytes } from "./ids";

describe("ids", () => {
  it("grow strictly in string order within one millisecond, past the counter's end, and when time steps back", () => {
    const times = [1_000, ...Array<number>(5000).fill(1_000), 999, 2_000];
    let i = 0;
    const source = new IdSource(() => times[Math.min(i++, times.length - 1)]!);
    const ids = times.map(() => source.next());
    for (let k = 1; k < ids.length; k++) expect(ids[k]! > ids[k - 1]!, `${ids[k - 1]} < ${ids[k]}`).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("are lower-case version 7 with the RFC variant, whatever the random bytes", () => {
    for (const fill of [0x00, 0xff, 0x5a]) {
      const id = formatUuidV7(0x0190_0000_0001, 0xabc, new Uint8Array(8).fill(fill));
      expect(uuidSchema.safeParse(id).success).toBe(true);
      expect(id).toBe(id.toLowerCase());
      expect(id.slice(14, 18)).toBe("7abc");
      expect("89ab").toContain(id[19]);
      expect(id.startsWith("01900000-0001-")).toBe(true);
    }
  });

  it("repeat from run to run for one seed and clock, and differ between seeds", () => {
    const run = (seed: number) => {
      const source = new IdSource(() => 1_000, seededBytes(seed));
      return [source.next(), source.next(), source.next()];
    };
    expect(run(7)).toEqual(run(7));
    expect(new Set(run(7)).size).toBe(3);
    expect(run(8)[0]).not.toBe(run(7)[0]);
  });
});
