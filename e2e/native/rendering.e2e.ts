// The host renders with GL and compositing where a GPU exists and without them where none
// does; the page must look the same either way. The kit gallery, shown with the host's engine
// settings under each choice, is read back from the display and compared pixel by pixel.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startGallery, type GalleryServer } from "../kit/support/gallery-server";
import { diffPng } from "../kit/support/png-diff";
import { runProbe } from "./support/render-probe";

/** Share of pixels allowed to differ beyond the per-channel tolerance (rasterisation noise). */
const MAX_DIFFERING_SHARE = 0.002;
const artifactsDir = resolve(import.meta.dirname, "../.artifacts/rendering");

let gallery: GalleryServer;
let shots: string;

beforeAll(async () => {
  gallery = await startGallery();
  shots = mkdtempSync(join(tmpdir(), "vexo-render-shots-"));
});

afterAll(async () => {
  await gallery?.close();
  rmSync(shots, { recursive: true, force: true });
});

describe("rendering with and without GL", () => {
  it.each([
    ["the kit gallery", "", "[data-kit]"],
    ["a long list", "?view=list", "[data-testid=long-list]"],
  ])("shows %s alike with GPU rendering and with software rendering", async (_, query, ready) => {
    const files = { gpu: join(shots, "gpu.png"), software: join(shots, "software.png") };
    for (const rendering of ["gpu", "software"] as const)
      await runProbe(rendering, [`--screenshot=${files[rendering]}`, `--ready=${ready}`, gallery.url + query]);
    const [gpu, software] = await Promise.all([readFile(files.gpu), readFile(files.software)]);
    const { differing, total, diffImage } = diffPng(gpu, software);
    // Not a blank window: the page itself was painted.
    const image = PNG.sync.read(gpu);
    const colours = new Set<number>();
    for (let i = 0; i < image.data.length; i += 4 * 97) colours.add(image.data.readUInt32BE(i));
    expect(colours.size).toBeGreaterThan(20);
    if (differing / total > MAX_DIFFERING_SHARE) {
      await mkdir(artifactsDir, { recursive: true });
      const stem = query ? "list" : "gallery";
      await writeFile(join(artifactsDir, `${stem}-gpu.png`), gpu);
      await writeFile(join(artifactsDir, `${stem}-software.png`), software);
      await writeFile(join(artifactsDir, `${stem}-diff.png`), PNG.sync.write(diffImage));
    }
    expect(differing / total, `${differing} of ${total} pixels differ; see ${artifactsDir}`).toBeLessThanOrEqual(
      MAX_DIFFERING_SHARE,
    );
  });
});
