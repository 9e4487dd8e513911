import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// The soft shadow is drawn from `--shadow-soft-drawn`, which stands for `--shadow-soft` with the
// blur of its first layer sampled by hard layers. This keeps the two the same shadow: the outer
// layer unchanged, and the hard layers within a level of the blurred edge at every pixel it
// reaches beyond the element. A token changed alone fails here.

const tokens = readFileSync(join(import.meta.dirname, "tokens.css"), "utf8");

interface Layer {
  x: number;
  y: number;
  blur: number;
  spread: number;
  rgb: string;
  alpha: number;
}

function layers(value: string): Layer[] {
  return value.split(",").map((text) => {
    const match = /^\s*(-?[\d.]+)(?:px)?\s+(-?[\d.]+)(?:px)?(?:\s+([\d.]+)(?:px)?)?(?:\s+(-?[\d.]+)(?:px)?)?\s+#([0-9a-f]{6})([0-9a-f]{2})\s*$/i.exec(text);
    if (!match) throw new Error(`not a shadow layer: ${text}`);
    const [, x, y, blur, spread, rgb, alpha] = match;
    return { x: Number(x), y: Number(y), blur: Number(blur ?? 0), spread: Number(spread ?? 0), rgb: rgb!, alpha: Number.parseInt(alpha!, 16) / 255 };
  });
}

/** The declarations of one rule of the token sheet, by its selector. */
function declared(selector: string, name: string): string {
  const start = tokens.indexOf(`${selector} {`);
  const body = tokens.slice(start, tokens.indexOf("}", start));
  const match = new RegExp(`${name}:\\s*([^;]+);`).exec(body);
  if (start < 0 || !match) throw new Error(`${name} is not declared in ${selector}`);
  return match[1]!;
}

// The standard normal distribution function (Abramowitz and Stegun 7.1.26, error below 1.5e-7).
function normal(x: number): number {
  const t = 1 / (1 + (0.3275911 * Math.abs(x)) / Math.SQRT2);
  const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const erf = 1 - poly * Math.exp(-(x * x) / 2);
  return x >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

/** Opacity of a straight edge of the blurred layer at `d` px outside the shadow's own edge. */
const blurred = (layer: Layer, d: number) => layer.alpha * (1 - normal(d / (layer.blur / 2)));

/** Opacity of hard layers at a pixel whose centre lies `d` px outside the shadow's own edge. */
const hard = (drawn: Layer[], d: number) => 1 - drawn.filter((l) => l.spread > d).reduce((rest, l) => rest * (1 - l.alpha), 1);

describe.each([":root", '[data-theme="dark"]'])("the soft shadow as drawn in %s", (selector) => {
  const token = layers(declared(selector, "--shadow-soft"));
  const drawn = layers(declared(selector, "--shadow-soft-drawn"));
  const contact = token[0]!;

  it("keeps the outer layer as it is and draws the contact layer without blur, at its place and in its colour", () => {
    expect(drawn.at(-1)).toEqual(token[1]);
    for (const layer of drawn.slice(0, -1)) expect(layer).toMatchObject({ x: contact.x, y: contact.y, blur: 0, rgb: contact.rgb });
  });

  // The element covers the shadow's edge on the side it is offset to and lies on it elsewhere,
  // so the pixels that show begin half a pixel inside the shadow's edge.
  it.each([-0.5, 0.5, 1.5, 2.5, 3.5])("matches the blurred edge within a level at %s px beyond it", (d) => {
    expect(Math.abs(hard(drawn.slice(0, -1), d) - blurred(contact, d))).toBeLessThan(1 / 255);
  });
});
