import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { PNG } from "pngjs";
import { expect } from "vitest";
import { diffPng } from "./png-diff";

// Screens kept as reference images. After a deliberate change of the design, run the suite once
// with VEXO_UPDATE_REFERENCE=1 and commit the new images.

/** Share of pixels allowed to differ beyond the per-channel tolerance (rasterisation noise). */
export const MAX_DIFFERING_SHARE = 0.002;

export const updatingReferences = () => process.env.VEXO_UPDATE_REFERENCE === "1";

/** Compares a screenshot with `<referenceDir>/<name>.png`; a mismatch leaves the shot and a diff in `artifactsDir`. */
export async function expectReference(
  shot: Buffer,
  name: string,
  dirs: { referenceDir: string; artifactsDir: string },
  maxShare = MAX_DIFFERING_SHARE,
): Promise<void> {
  const reference = join(dirs.referenceDir, `${name}.png`);
  if (updatingReferences()) {
    await mkdir(dirs.referenceDir, { recursive: true });
    await writeFile(reference, shot);
    return;
  }
  expect(existsSync(reference), `missing ${reference}; run once with VEXO_UPDATE_REFERENCE=1`).toBe(true);
  const { differing, total, diffImage } = diffPng(await readFile(reference), shot);
  if (differing / total > maxShare) {
    await mkdir(dirs.artifactsDir, { recursive: true });
    await writeFile(join(dirs.artifactsDir, `${name}.actual.png`), shot);
    await writeFile(join(dirs.artifactsDir, `${name}.diff.png`), PNG.sync.write(diffImage));
  }
  expect(differing / total, `${name}: ${differing} of ${total} pixels differ; see ${dirs.artifactsDir}`).toBeLessThanOrEqual(maxShare);
}
