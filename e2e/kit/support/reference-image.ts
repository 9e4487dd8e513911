import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { PNG } from "pngjs";
import { expect } from "vitest";
import { diffPng } from "./png-diff";

/** Share of pixels allowed to differ beyond the per-channel tolerance (rasterisation noise). */
export const MAX_DIFFERING_SHARE = 0.002;

/**
 * Compares a screenshot with its kept reference image; with VEXO_UPDATE_REFERENCE=1 it writes
 * the reference instead. A mismatch leaves the actual image and a picture of the difference in
 * `artifactsDir`.
 */
export async function expectReference(shot: Buffer, referenceDir: string, name: string, artifactsDir: string): Promise<void> {
  const reference = join(referenceDir, `${name}.png`);
  if (process.env.VEXO_UPDATE_REFERENCE === "1") {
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
  expect(differing / total, `${name}: ${differing} of ${total} pixels differ; see ${artifactsDir}`).toBeLessThanOrEqual(MAX_DIFFERING_SHARE);
}
