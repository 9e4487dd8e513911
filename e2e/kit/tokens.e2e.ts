import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, type KitBrowser } from "./support/browser";
import { startGallery, type GalleryServer } from "./support/gallery-server";
import { computedLiteral, openGallery, setAppearance, tokenMismatches } from "./support/page-helpers";
import { ACCENTS, THEMES, expectedColours, expectedShadows } from "./support/token-table";
import type { Page } from "playwright-core";

let gallery: GalleryServer;
let browser: KitBrowser;
let page: Page;

beforeAll(async () => {
  gallery = await startGallery();
  browser = await launchChromium();
  page = await browser.newPage();
  await openGallery(page, gallery.url);
});

afterAll(async () => {
  await browser?.close();
  await gallery?.close();
});

const combinations = THEMES.flatMap((theme) => ACCENTS.map((accent) => ({ theme, accent })));

describe("design tokens on the document element", () => {
  it.each(combinations)("$theme theme with the $accent accent sets every colour and shadow token", async ({ theme, accent }) => {
    await setAppearance(page, theme, accent);
    expect(await tokenMismatches(page, expectedColours(theme, accent), "background-color")).toEqual([]);
    expect(await tokenMismatches(page, expectedShadows(theme), "box-shadow")).toEqual([]);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme)).toBe(theme);
  });

  it("keeps the violet gradient in both themes and lets green win over the plain dark values", async () => {
    for (const theme of THEMES) {
      await setAppearance(page, theme, "violet");
      expect(await tokenMismatches(page, { "--accent-from": "#7357f6", "--accent-to": "#3e6bf2" }, "color")).toEqual([]);
    }
    await setAppearance(page, "dark", "green");
    expect(
      await tokenMismatches(page, { "--accent": "#5ee0a0", "--accent-from": "#22c47a", "--accent-to": "#0f9d8a" }, "color"),
    ).toEqual([]);
  });

  it("applies an accent to the element that carries it, not only to the document element", async () => {
    await setAppearance(page, "light", "violet");
    const accent = await page.evaluate(() => {
      const holder = document.createElement("div");
      holder.setAttribute("data-accent", "orange");
      const inner = document.createElement("span");
      inner.className = "text-accent";
      holder.append(inner);
      document.body.append(holder);
      const colour = getComputedStyle(inner).color;
      holder.remove();
      return colour;
    });
    expect(accent).toBe(await computedLiteral(page, "color", "#e2561c"));
  });
});

describe("base rules", () => {
  it("keeps the selection colour in every theme and accent", async () => {
    const want = await computedLiteral(page, "background-color", "#7357f647");
    for (const { theme, accent } of combinations) {
      await setAppearance(page, theme, accent);
      const selection = await page.evaluate(() => getComputedStyle(document.body, "::selection").backgroundColor);
      expect(selection, `${theme}/${accent}`).toBe(want);
    }
  });

  it("paints the page background only without vibrancy", async () => {
    await setAppearance(page, "light", "violet");
    const body = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(await body()).toBe(await computedLiteral(page, "background-color", "#f6f5fb"));
    await page.evaluate(() => document.documentElement.setAttribute("data-vibrancy", "true"));
    expect(await body()).toBe("rgba(0, 0, 0, 0)");
    await page.evaluate(() => document.documentElement.removeAttribute("data-vibrancy"));
    await setAppearance(page, "dark", "violet");
    expect(await body()).toBe(await computedLiteral(page, "background-color", "#0f0e15"));
  });

  it.each([
    { font: null, size: "15px" },
    { font: "sm", size: "13.5px" },
    { font: "lg", size: "17px" },
  ])("message font for data-font=$font is $size while body text keeps 15px", async ({ font, size }) => {
    const sizes = await page.evaluate((font) => {
      const root = document.documentElement;
      if (font) root.setAttribute("data-font", font);
      else root.removeAttribute("data-font");
      const message = document.createElement("p");
      message.style.fontSize = "var(--message-font)";
      document.body.append(message);
      const out = [getComputedStyle(message).fontSize, getComputedStyle(document.body).fontSize];
      message.remove();
      root.removeAttribute("data-font");
      return out;
    }, font);
    expect(sizes).toEqual([size, "15px"]);
  });

  it.each([
    { platform: "macos", padding: "84px" },
    { platform: "linux", padding: "0px" },
  ])("the title-bar inset on $platform is $padding", async ({ platform, padding }) => {
    const value = await page.evaluate((platform) => {
      document.documentElement.setAttribute("data-platform", platform);
      const header = document.createElement("header");
      header.className = "titlebar-inset";
      document.body.append(header);
      const out = getComputedStyle(header).paddingLeft;
      header.remove();
      document.documentElement.removeAttribute("data-platform");
      return out;
    }, platform);
    expect(value).toBe(padding);
  });

  it("lets only fields and data-selectable text be selected", async () => {
    const selectable = await page.evaluate(() => {
      const probe = (el: HTMLElement) => {
        document.body.append(el);
        const value = getComputedStyle(el).userSelect;
        el.remove();
        return value;
      };
      const marked = document.createElement("p");
      marked.setAttribute("data-selectable", "");
      return {
        body: getComputedStyle(document.body).userSelect,
        plain: probe(document.createElement("p")),
        marked: probe(marked),
        input: probe(document.createElement("input")),
        textarea: probe(document.createElement("textarea")),
      };
    });
    expect(selectable).toEqual({ body: "none", plain: "none", marked: "text", input: "text", textarea: "text" });
  });

  it("finishes spinners, the skeleton sweep and transitions at once under reduced motion", async () => {
    const timings = () =>
      page.evaluate(() => ({
        spinner: getComputedStyle(document.querySelector("[data-kit=spinner] svg")!).animationDuration,
        shimmer: getComputedStyle(document.querySelector("[data-kit=skeleton] [aria-hidden] > div")!).animationDuration,
        button: getComputedStyle(document.querySelector("[data-kit=button] button")!).transitionDuration,
      }));
    await page.emulateMedia({ reducedMotion: "no-preference" });
    expect(await timings()).toEqual({ spinner: "1s", shimmer: "1.6s", button: "0.2s" });
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(await timings()).toEqual({ spinner: "1e-05s", shimmer: "1e-05s", button: "1e-05s" });
    await page.emulateMedia({ reducedMotion: "no-preference" });
  });

  it("follows data-theme for dark styles, not the system preference", async () => {
    const band = () =>
      page.evaluate(() => getComputedStyle(document.querySelector("[data-kit=skeleton] [aria-hidden] > div")!).backgroundImage);
    await setAppearance(page, "light", "violet");
    await page.emulateMedia({ colorScheme: "light" });
    const light = await band();
    await page.emulateMedia({ colorScheme: "dark" });
    expect(await band()).toBe(light);
    await setAppearance(page, "dark", "violet");
    expect(await band()).not.toBe(light);
    await page.emulateMedia({ colorScheme: "light" });
    await setAppearance(page, "light", "violet");
  });
});

// Written out from the font's subset table; each range list must stay exactly this.
const SUBSETS: Record<string, string> = {
  "cyrillic-ext": "U+460-52F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F",
  cyrillic: "U+301, U+400-45F, U+490-491, U+4B0-4B1, U+2116",
  "greek-ext": "U+1F00-1FFF",
  greek: "U+370-377, U+37A-37F, U+384-38A, U+38C, U+38E-3A1, U+3A3-3FF",
  vietnamese:
    "U+102-103, U+110-111, U+128-129, U+168-169, U+1A0-1A1, U+1AF-1B0, U+300-301, U+303-304, U+308-309, U+323, U+329, U+1EA0-1EF9, U+20AB",
  "latin-ext":
    "U+100-2BA, U+2BD-2C5, U+2C7-2CC, U+2CE-2D7, U+2DD-2FF, U+304, U+308, U+329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF",
  latin:
    "U+0-FF, U+131, U+152-153, U+2BB-2BC, U+2C6, U+2DA, U+2DC, U+304, U+308, U+329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD",
};

/** Code-point intervals of a unicode-range, however the engine writes them (U+1F??, padding). */
function intervals(range: string): [number, number][] {
  return range.split(",").map((part) => {
    const body = part.trim().toUpperCase().replace(/^U\+/, "");
    if (body.includes("?")) return [parseInt(body.replace(/\?/g, "0"), 16), parseInt(body.replace(/\?/g, "F"), 16)];
    const [lo, hi = lo] = body.split("-");
    return [parseInt(lo!, 16), parseInt(hi!, 16)];
  });
}

describe("font faces", () => {
  it("declares the seven Inter Variable subsets with their exact ranges", async () => {
    const faces = await page.evaluate(() =>
      [...document.styleSheets].flatMap((sheet) =>
        [...sheet.cssRules]
          .filter((rule): rule is CSSFontFaceRule => rule instanceof CSSFontFaceRule)
          .map((rule) => ({
            family: rule.style.getPropertyValue("font-family").replace(/"/g, ""),
            style: rule.style.getPropertyValue("font-style"),
            weight: rule.style.getPropertyValue("font-weight"),
            display: rule.style.getPropertyValue("font-display"),
            src: rule.style.getPropertyValue("src"),
            range: rule.style.getPropertyValue("unicode-range"),
          })),
      ),
    );
    expect(faces).toHaveLength(7);
    for (const [subset, range] of Object.entries(SUBSETS)) {
      const face = faces.find((f) => f.src.includes(`inter-${subset}-wght-normal`));
      expect(face, subset).toBeDefined();
      expect(face).toMatchObject({ family: "Inter Variable", style: "normal", weight: "100 900", display: "swap" });
      expect(face!.src).toContain('format("woff2-variations")');
      expect(intervals(face!.range), subset).toEqual(intervals(range));
    }
  });

  // The page's start asks for the Latin and Cyrillic subsets every first screen needs
  // (styles/start-fonts, which the gallery calls as the page does); the others load only for
  // text in their range, which neither view has.
  it.each(["cyrillic", "latin"])("a %s text gets the latin and cyrillic subsets the start asks for and no other", async (view) => {
    const fresh = await browser.newPage();
    await openGallery(fresh, gallery.url, view);
    const fonts = await fresh.evaluate(async () => {
      await document.fonts.ready;
      return performance.getEntriesByType("resource").map((e) => e.name).filter((name) => name.endsWith(".woff2"));
    });
    await fresh.close();
    const subsets = fonts.map((name) => /inter-([a-z-]+)-wght-normal/.exec(name)?.[1]).filter((name) => name !== undefined);
    expect(new Set(subsets)).toEqual(new Set(["latin", "cyrillic"]));
  });
});

describe("component classes", () => {
  it("draw the accent gradient, glass and the glows from the tokens", async () => {
    await setAppearance(page, "dark", "pink");
    const styles = await page.evaluate(() => {
      const probe = (className: string) => {
        const el = document.createElement("div");
        el.className = className;
        document.body.append(el);
        const cs = getComputedStyle(el);
        const out = { backgroundImage: cs.backgroundImage, backgroundColor: cs.backgroundColor, color: cs.color, clip: cs.backgroundClip };
        el.remove();
        return out;
      };
      return {
        gradient: probe("bg-accent-gradient"),
        text: probe("text-accent-gradient"),
        glass: probe("glass"),
        strong: probe("glass-strong"),
        aurora: probe("aurora"),
        wallpaper: probe("dori-wallpaper"),
      };
    });
    const from = await computedLiteral(page, "color", "#ec5ca8");
    const to = await computedLiteral(page, "color", "#a855f7");
    expect(styles.gradient.backgroundImage).toBe(`linear-gradient(135deg, ${from}, ${to})`);
    expect(styles.text).toMatchObject({ backgroundImage: styles.gradient.backgroundImage, clip: "text", color: "rgba(0, 0, 0, 0)" });
    expect(styles.glass.backgroundColor).toBe(await computedLiteral(page, "background-color", "#17161fa8"));
    expect(styles.strong.backgroundColor).toBe(await computedLiteral(page, "background-color", "#17161fd6"));
    expect(styles.aurora.backgroundColor).toBe(await computedLiteral(page, "background-color", "#0f0e15"));
    expect(styles.aurora.backgroundImage.match(/radial-gradient/g)).toHaveLength(3);
    expect(styles.aurora.backgroundImage).toContain(await computedLiteral(page, "color", "#7357f647"));
    expect(styles.wallpaper.backgroundImage.match(/radial-gradient/g)).toHaveLength(2);
    await setAppearance(page, "light", "violet");
  });
});
