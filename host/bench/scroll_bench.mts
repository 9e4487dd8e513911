// Scrolling a long list (2000 rows in the shape of the chat list, from the kit gallery) with the
// host's engine settings, with GPU rendering and with software rendering in alternating runs:
// the intervals between animation frames while the list scrolls one step per frame for 3 s.
// A long frame takes more than 1.5 frames of 60 Hz.
//
//   npx tsx host/bench/scroll_bench.mts [runs]
import { z } from "zod";
import { startGallery } from "../../e2e/kit/support/gallery-server";
import { RENDERINGS, type Rendering, runProbe } from "../../e2e/native/support/render-probe";

const runs = Number(process.argv[2] ?? 3);
const report = z.object({
  frames: z.number(),
  medianMs: z.number(),
  p95Ms: z.number(),
  maxMs: z.number(),
  longFrames: z.number(),
  scrolled: z.number(),
});
type Report = z.infer<typeof report>;

const gallery = await startGallery();
try {
  const results: Record<Rendering, Report[]> = { gpu: [], software: [] };
  for (let run = 0; run < runs; run++) {
    for (const rendering of run % 2 ? [...RENDERINGS].reverse() : RENDERINGS) {
      const output = await runProbe(rendering, ["--scroll", "--ready=[data-testid=long-list]", `${gallery.url}?view=list`]);
      const line = output.split("\n").find((text) => text.startsWith("render-scroll "));
      if (!line) throw new Error(`the probe reported nothing: ${output}`);
      const result = report.parse(JSON.parse(line.slice("render-scroll ".length)));
      if (result.scrolled <= 0) throw new Error("the list did not scroll");
      results[rendering].push(result);
    }
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  for (const rendering of RENDERINGS) {
    const list = results[rendering];
    console.log(
      `scroll ${rendering.padEnd(8)}: ${median(list.map((r) => r.frames))} frames in 3 s, interval median ` +
        `${median(list.map((r) => r.medianMs)).toFixed(1)} ms, p95 ${median(list.map((r) => r.p95Ms)).toFixed(1)} ms, ` +
        `max ${median(list.map((r) => r.maxMs)).toFixed(1)} ms, long frames ${median(list.map((r) => r.longFrames))} ` +
        `(medians of ${runs} runs)`,
    );
  }
} finally {
  await gallery.close();
}
