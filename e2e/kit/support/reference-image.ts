import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { PNG } from "pngjs";
import { expect } from "vitest";
import { diffPng } from "./png-diff";

/** Share of pixels allowed to differ beyond the per-channel tolerance (rasterisation noise). */
export const MAX_DIFFERING_SHARE = 0.002;

/**
 * Compares a screenshot with `<referenceDir>/<name>.png`; on a mismatch the actual image and a
 * picture of the difference go to `artifactsDir`. With VEXO_UPDATE_REFERENCE=1 the screenshot
 * becomes the reference instead (after a deliberate change of the design; commit the images).
 */
export async function expectReferenceImage(shot: Buffer, referenceDir: string, name: string, artifactsDir: string): Promise<void> {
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
  expect(differing / total, `${differing} of ${total} pixels differ; see ${artifactsDir}`).toBeLessThanOrEqual(MAX_DIFFERING_SHARE);
}
