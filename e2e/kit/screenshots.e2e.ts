import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, type KitBrowser } from "./support/browser";
import { startGallery, type GalleryServer } from "./support/gallery-server";
import { openGallery, setAppearance } from "./support/page-helpers";
import { diffPng } from "./support/png-diff";
import { expectReference } from "./support/reference-image";
import { THEMES } from "./support/token-table";

// The gallery's look, kept as reference images. After a deliberate change of the design, run
// the suite once with VEXO_UPDATE_REFERENCE=1 and commit the new images.
const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/kit");

let gallery: GalleryServer;
let browser: KitBrowser;

beforeAll(async () => {
  gallery = await startGallery();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await gallery?.close();
});

describe("gallery reference images", () => {
  it.each(THEMES)("the %s theme matches its reference image", async (theme) => {
    const page = await browser.newPage({ width: 1280, height: 1100, reducedMotion: true });
    await openGallery(page, gallery.url);
    await setAppearance(page, theme, "violet");
    await page.waitForFunction(() => [...document.images].every((img) => img.complete));
    const shot = await page.screenshot({ animations: "disabled", caret: "hide" });
    await page.close();

    await expectReference(shot, referenceDir, `gallery-${theme}`, artifactsDir);
  });
});

describe("the pixel comparison", () => {
  const image = (paint: (x: number, y: number) => [number, number, number]) => {
    const png = new PNG({ width: 20, height: 10 });
    for (let y = 0; y < 10; y++)
      for (let x = 0; x < 20; x++) png.data.set([...paint(x, y), 255], (y * 20 + x) * 4);
    return PNG.sync.write(png);
  };
  const grey = image(() => [120, 120, 120]);

  it.each([
    { what: "identical images", other: grey, differing: 0 },
    { what: "noise within the tolerance", other: image((x) => [120 + (x % 2) * 20, 120, 120]), differing: 0 },
    { what: "a changed column", other: image((x) => (x === 3 ? [200, 120, 120] : [120, 120, 120])), differing: 10 },
    { what: "a changed colour everywhere", other: image(() => [120, 120, 200]), differing: 200 },
  ])("counts $differing differing pixels for $what", ({ other, differing }) => {
    expect(diffPng(grey, other).differing).toBe(differing);
  });

  it("refuses images of different sizes", () => {
    const small = new PNG({ width: 2, height: 2 });
    expect(() => diffPng(grey, PNG.sync.write(small))).toThrow(/size changed/);
  });
});
