import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type KitBrowser } from "./support/browser";
import { startGallery, type GalleryServer } from "./support/gallery-server";
import { computedLiteral, openGallery, setAppearance } from "./support/page-helpers";
import { ACCENTS, THEMES, expectedColours } from "./support/token-table";

let gallery: GalleryServer;
let browser: KitBrowser;
let page: Page;

beforeAll(async () => {
  gallery = await startGallery();
  browser = await launchChromium();
  page = await browser.newPage({ height: 1100 });
  await openGallery(page, gallery.url);
});

afterAll(async () => {
  await browser?.close();
  await gallery?.close();
});

const SECTIONS = [
  "button",
  "icon-button",
  "input",
  "segmented",
  "switch",
  "avatar",
  "avatar-picker",
  "count-badge",
  "empty-state",
  "skeleton",
  "spinner",
  "logo",
  "menu",
  "surfaces",
];

type Probe = { what: string; selector: string; property: "background-color" | "color" | "border-top-color"; token: string };

// Where each control takes its colours from; the expected value is the token's design value.
const COLOUR_PROBES: Probe[] = [
  { what: "page background", selector: "body", property: "background-color", token: "--bg" },
  { what: "page text", selector: "body", property: "color", token: "--fg" },
  { what: "secondary button", selector: "[data-kit=button] button:nth-of-type(2)", property: "background-color", token: "--surface-2" },
  { what: "danger button", selector: "[data-kit=button] button:nth-of-type(5)", property: "color", token: "--danger" },
  { what: "outline border", selector: "[data-kit=button] button:nth-of-type(4)", property: "border-top-color", token: "--border-strong" },
  { what: "active icon button", selector: "[aria-label='Уведомления']", property: "background-color", token: "--accent-soft" },
  { what: "active icon colour", selector: "[aria-label='Уведомления']", property: "color", token: "--accent" },
  { what: "ghost icon colour", selector: "[aria-label='Поиск']", property: "color", token: "--fg-muted" },
  { what: "field surface", selector: "#name", property: "color", token: "--fg" },
  { what: "field border", selector: "[data-kit=input] .h-12", property: "border-top-color", token: "--border-strong" },
  { what: "error border", selector: "[data-kit=input] > div > div:nth-child(2) .h-12", property: "border-top-color", token: "--danger" },
  { what: "error text", selector: "#phone-error", property: "color", token: "--danger" },
  { what: "hint text", selector: "#name-hint", property: "color", token: "--fg-muted" },
  { what: "label text", selector: "label[for=name]", property: "color", token: "--fg-muted" },
  { what: "segmented track", selector: "[role=radiogroup][aria-label='Период']", property: "background-color", token: "--surface-2" },
  { what: "segmented pill", selector: "[role=radio][aria-checked=true] > span:first-child", property: "background-color", token: "--surface" },
  { what: "unselected option", selector: "[role=radio][aria-checked=false]", property: "color", token: "--fg-muted" },
  { what: "switch off", selector: "[role=switch][aria-label='Вибрация']", property: "background-color", token: "--surface-3" },
  { what: "online dot", selector: "[aria-label='в сети']", property: "background-color", token: "--online" },
  { what: "muted badge", selector: "[data-kit=count-badge] span:nth-of-type(2)", property: "background-color", token: "--surface-3" },
  { what: "empty tile", selector: "[data-kit=empty-state] .size-16", property: "background-color", token: "--accent-soft" },
  { what: "empty icon", selector: "[data-kit=empty-state] .size-16", property: "color", token: "--accent" },
  { what: "skeleton", selector: "[data-kit=skeleton] > div > div", property: "background-color", token: "--surface-2" },
  { what: "highlighted menu item", selector: "[role=menuitem][data-highlighted]", property: "background-color", token: "--surface-2" },
  { what: "menu border", selector: "[role=menu]", property: "border-top-color", token: "--border" },
  { what: "menu panel", selector: "[role=menu]", property: "background-color", token: "--glass-strong" },
];

// Controls painted with the accent gradient.
const GRADIENT_PROBES = [
  "[data-kit=button] button:nth-of-type(1)",
  "[aria-label='Новый чат']",
  "[role=switch][aria-label='Звук']",
  "[data-kit=count-badge] span:nth-of-type(1)",
  "[aria-label='Загрузить фото']",
];

const combinations = THEMES.flatMap((theme) => ACCENTS.map((accent) => ({ theme, accent })));

describe("the kit in every theme and accent", () => {
  it.each(combinations)("renders every control in the $theme theme with the $accent accent", async ({ theme, accent }) => {
    await setAppearance(page, theme, accent);
    for (const section of SECTIONS) {
      const box = await page.locator(`[data-kit=${section}] > div`).boundingBox();
      expect(box && box.width > 0 && box.height > 0, section).toBe(true);
    }

    const tokens = expectedColours(theme, accent);
    const actual = await page.evaluate(
      (probes) =>
        probes.map(({ selector, property }) => {
          const el = document.querySelector(selector);
          return el ? getComputedStyle(el).getPropertyValue(property) : `missing ${selector}`;
        }),
      COLOUR_PROBES,
    );
    for (const [i, probe] of COLOUR_PROBES.entries()) {
      const want = await computedLiteral(page, probe.property, tokens[probe.token]!);
      expect(actual[i], `${probe.what} (${probe.token})`).toBe(want);
    }

    const gradient = `linear-gradient(135deg, ${await computedLiteral(page, "color", tokens["--accent-from"]!)}, ${await computedLiteral(page, "color", tokens["--accent-to"]!)})`;
    const gradients = await page.evaluate(
      (selectors) => selectors.map((s) => (document.querySelector(s) ? getComputedStyle(document.querySelector(s)!).backgroundImage : `missing ${s}`)),
      GRADIENT_PROBES,
    );
    expect(gradients).toEqual(GRADIENT_PROBES.map(() => gradient));
  });
});

describe("accessible roles and names", () => {
  it("exposes the controls by the roles and names screens look them up by", async () => {
    await setAppearance(page, "light", "violet");
    const names = await page.evaluate(() => ({
      spinners: [...document.querySelectorAll("[role=status]")].map((e) => e.getAttribute("aria-label")),
      switches: [...document.querySelectorAll("[role=switch]")].map((e) => [e.getAttribute("aria-label"), e.getAttribute("aria-checked")]),
      radios: [...document.querySelectorAll("[aria-label='Период'] [role=radio]")].map((e) => [e.textContent, e.getAttribute("aria-checked")]),
      phone: [document.querySelector("#phone")!.getAttribute("aria-invalid"), document.querySelector("#phone")!.getAttribute("aria-describedby")],
      name: [document.querySelector("#name")!.getAttribute("aria-invalid"), document.querySelector("#name")!.getAttribute("aria-describedby")],
      logoHidden: [...document.querySelectorAll("[data-kit=logo] svg")].every((svg) => svg.getAttribute("aria-hidden") === "true"),
      gradientIds: new Set([...document.querySelectorAll("[data-kit=logo] linearGradient")].map((g) => g.id)).size,
      logoText: document.querySelector("[data-kit=logo] .text-accent-gradient")?.textContent,
      badges: [...document.querySelectorAll("[data-kit=count-badge] span")].map((e) => e.textContent),
    }));
    expect(names.spinners).toEqual(["Загрузка", "Загрузка", "Отправка"]);
    expect(names.switches).toEqual([
      ["Звук", "true"],
      ["Вибрация", "false"],
      ["Недоступно", "true"],
    ]);
    expect(names.radios).toEqual([
      ["День", "false"],
      ["Неделя", "true"],
      ["Месяц", "false"],
    ]);
    expect(names.phone).toEqual(["true", "phone-error"]);
    expect(names.name).toEqual([null, "name-hint"]);
    expect(await page.locator("#phone-hint").count()).toBe(0);
    expect(names.logoHidden).toBe(true);
    expect(names.gradientIds).toBe(3);
    expect(names.logoText).toBe("chat");
    expect(names.badges).toEqual(["3", "42", "999+"]);
  });
});
