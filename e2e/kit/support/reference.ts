import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { PNG } from "pngjs";
import { expect } from "vitest";
import { diffPng } from "./png-diff";

// Screenshots of main states kept as reference images. After a deliberate change of the design,
// run the suite once with VEXO_UPDATE_REFERENCE=1 and commit the new images.

const updating = process.env.VEXO_UPDATE_REFERENCE === "1";
/** Share of pixels allowed to differ beyond the per-channel tolerance (rasterisation noise). */
const MAX_DIFFERING_SHARE = 0.002;

/** Compares a screenshot with `<referenceDir>/<name>.png`; a mismatch leaves both in `artifactsDir`. */
export async function matchReference(shot: Buffer, name: string, referenceDir: string, artifactsDir: string): Promise<void> {
  const reference = join(referenceDir, `${name}.png`);
  if (updating) {
    await mkdir(referenceDir, { recursive: true });
    await writeFile(reference, shot);
    return;
  }
  expect(existsSync(reference), `missing ${reference}; run once with VEXO_UPDATE_REFERENCE=1`).toBe(true);
  const { differing, total, diffImage } = diffPng(await readFile(reference), shot);
  if (differing / total > MAX_DIFFERING_SHARE) {
    await mkdir(artifactsDir, { recursive: true });
    await writeFile(join(artifactsDir, `${name}.actual.png`), shot);
    await writeFile(join(artifactsDir, `${name}.diff.png`), PNG.sync.write(diffImage));
  }
  expect(differing / total, `${differing} of ${total} pixels differ; see ${artifactsDir}`).toBeLessThanOrEqual(MAX_DIFFERING_SHARE);
}
