import type { Page } from "playwright-core";
import type { Accent, Theme } from "./token-table";

/** Sets the attributes that the theme controller puts on the document element. */
export async function setAppearance(page: Page, theme: Theme, accent: Accent): Promise<void> {
  await page.evaluate(
    ({ theme, accent }) => {
      const root = document.documentElement;
      root.setAttribute("data-theme", theme);
      if (accent === "violet") root.removeAttribute("data-accent");
      else root.setAttribute("data-accent", accent);
    },
    { theme, accent },
  );
  // Controls fade between colours; a colour read before its transition ends is a step short of
  // the new value, so every running transition is finished first.
  await page.evaluate(() => {
    for (const animation of document.getAnimations()) {
      if (animation instanceof CSSTransition) animation.finish();
    }
  });
}

export type ProbeProperty = "background-color" | "color" | "box-shadow" | "border-top-color";

/**
 * For each entry, the browser's computed value of `property` set to `var(name)` next to the same
 * property set to the expected literal; equal pairs mean the token resolves to that value.
 * Differences come back as [name, actual, expected].
 */
export async function tokenMismatches(
  page: Page,
  expected: Record<string, string>,
  property: ProbeProperty,
): Promise<[string, string, string][]> {
  return page.evaluate(
    ({ expected, property }) => {
      const probe = document.createElement("div");
      document.body.append(probe);
      const computed = (value: string) => {
        probe.style.setProperty(property, value);
        return getComputedStyle(probe).getPropertyValue(property);
      };
      const out: [string, string, string][] = [];
      for (const [name, literal] of Object.entries(expected)) {
        const actual = computed(`var(${name})`);
        const want = computed(literal);
        if (actual !== want) out.push([name, actual, want]);
      }
      probe.remove();
      return out;
    },
    { expected, property },
  );
}

/** The computed value a literal CSS value has for a property, as the browser serialises it. */
export async function computedLiteral(page: Page, property: ProbeProperty, literal: string): Promise<string> {
  return page.evaluate(
    ({ property, literal }) => {
      const probe = document.createElement("div");
      document.body.append(probe);
      probe.style.setProperty(property, literal);
      const value = getComputedStyle(probe).getPropertyValue(property);
      probe.remove();
      return value;
    },
    { property, literal },
  );
}

export async function openGallery(page: Page, url: string, view?: string): Promise<void> {
  await page.goto(view ? `${url}?view=${view}` : url);
  await page.waitForSelector(view ? "#root p" : "[data-kit=button]");
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
}
