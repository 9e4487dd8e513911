import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type KitBrowser } from "./support/browser";
import { startGallery, type GalleryServer } from "./support/gallery-server";
import { openGallery } from "./support/page-helpers";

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

async function freshGallery(options: { width?: number } = {}): Promise<Page> {
  const page = await browser.newPage({ width: options.width ?? 1280, height: 1100 });
  await openGallery(page, gallery.url);
  return page;
}

/** A gallery whose timers move only when the test advances them. The clock belongs to the whole
 * browser profile, so it gets a browser of its own and leaves the other tests' animations alone. */
async function galleryWithPausedClock(): Promise<{ page: Page; close: () => Promise<void> }> {
  const own = await launchChromium();
  const page = await own.newPage({ height: 1100 });
  await page.clock.install();
  await openGallery(page, gallery.url);
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  return { page, close: own.close };
}

const focusedLabel = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el?.getAttribute("aria-label") || el?.id || el?.textContent || null;
  });

describe("Dialog", () => {
  it("keeps the focus inside while open and closes on Escape", async () => {
    const page = await freshGallery();
    await page.getByRole("button", { name: "Открыть диалог" }).click();
    const dialog = page.getByRole("dialog", { name: "Настройки" });
    await dialog.waitFor();
    expect(await dialog.getAttribute("aria-describedby")).toBeTruthy();

    const seen = new Set<string>();
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press("Tab");
      const inside = await page.evaluate(() => !!document.activeElement?.closest("[role=dialog]"));
      expect(inside, `focus left the dialog after ${i + 1} tabs`).toBe(true);
      seen.add(String(await focusedLabel(page)));
    }
    expect(seen).toEqual(new Set(["Закрыть", "dialog-title", "Готово"]));
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Shift+Tab");
      expect(await page.evaluate(() => !!document.activeElement?.closest("[role=dialog]"))).toBe(true);
    }

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await focusedLabel(page)).toBe("Открыть диалог");
    await page.close();
  });

  it.each(["scrim", "close button"])("closes on the %s", async (how) => {
    const page = await freshGallery();
    await page.getByRole("button", { name: "Открыть диалог" }).click();
    const dialog = page.getByRole("dialog", { name: "Настройки" });
    await dialog.waitFor();
    if (how === "scrim") await page.mouse.click(8, 8);
    else await dialog.getByRole("button", { name: "Закрыть" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });
});

describe("toasts", () => {
  it("disappears 4.2 s after it was pushed, and at once when clicked", async () => {
    const { page, close } = await galleryWithPausedClock();
    const messages = () => page.evaluate(() => window.kit.toasts().map((t) => t.message));
    await page.evaluate(() => window.kit.toast("Первый", "info"));
    await page.clock.runFor(1000);
    await page.evaluate(() => window.kit.toast("Второй", "error"));
    const first = page.getByRole("button", { name: "Первый" });
    await first.waitFor();

    await page.clock.runFor(3199);
    expect(await messages()).toEqual(["Первый", "Второй"]);
    await page.clock.runFor(1);
    expect(await messages()).toEqual(["Второй"]);

    const second = page.getByRole("button", { name: "Второй" });
    await second.click();
    expect(await messages()).toEqual([]);
    // Let the leaving animations run in real time.
    await page.clock.resume();
    await first.waitFor({ state: "detached" });
    await second.waitFor({ state: "detached" });
    await close();
  });

  it("shows at most three, announced politely, with the tone's icon colour", async () => {
    const page = await freshGallery();
    await page.evaluate(() => {
      window.kit.toast("один");
      window.kit.toast("два", "success");
      window.kit.toast("три", "error");
      window.kit.toast("четыре", "success");
    });
    await page.getByRole("button", { name: "четыре" }).waitFor();
    await page.getByRole("button", { name: "один" }).waitFor({ state: "detached" });
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll("[aria-live=polite] button")].map((b) => [b.textContent, b.getAttribute("data-tone")]),
    );
    expect(shown).toEqual([
      ["два", "success"],
      ["три", "error"],
      ["четыре", "success"],
    ]);
    await page.close();
  });
});

describe("confirmAction", () => {
  const ask = (page: Page) => page.evaluate(() => window.kit.confirmAction({ title: "Выйти?", text: "Сессия закончится" }));

  it("resolves true from the confirm button, which has the focus when the dialog opens", async () => {
    const page = await freshGallery();
    const answer = ask(page);
    const dialog = page.getByRole("dialog", { name: "Выйти?" });
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.textContent === "Продолжить");
    await dialog.getByRole("button", { name: "Продолжить" }).click();
    expect(await answer).toBe(true);
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });

  it.each(["Отмена", "Escape", "scrim", "Закрыть"])("resolves false through %s", async (how) => {
    const page = await freshGallery();
    const answer = ask(page);
    const dialog = page.getByRole("dialog", { name: "Выйти?" });
    await dialog.waitFor();
    if (how === "Escape") await page.keyboard.press("Escape");
    else if (how === "scrim") await page.mouse.click(8, 8);
    else await dialog.getByRole("button", { name: how }).click();
    expect(await answer).toBe(false);
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });

  it("answers an open request with false when a newer one arrives, and shows the newer one", async () => {
    const page = await freshGallery();
    const first = ask(page);
    await page.getByRole("dialog", { name: "Выйти?" }).waitFor();
    const second = page.evaluate(() => window.kit.confirmAction({ title: "Удалить?", confirmLabel: "Удалить", danger: true }));
    expect(await first).toBe(false);
    const dialog = page.getByRole("dialog", { name: "Удалить?" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Удалить" }).click();
    expect(await second).toBe(true);
    await page.close();
  });

  it("serves a screen's own call through the page's confirmation host", async () => {
    const page = await freshGallery();
    await page.getByRole("button", { name: "Подтвердить" }).click();
    const dialog = page.getByRole("dialog", { name: "Удалить чат?" });
    await dialog.waitFor();
    expect(await dialog.getByText("Это нельзя отменить").count()).toBe(1);
    await dialog.getByRole("button", { name: "Удалить" }).click();
    await page.getByTestId("confirm-answer").filter({ hasText: "true" }).waitFor();
    await page.close();
  });
});

describe("controls", () => {
  it.each([
    { width: 639, expected: "compact=true desktop=false" },
    { width: 640, expected: "compact=false desktop=false" },
    { width: 1023, expected: "compact=false desktop=false" },
    { width: 1024, expected: "compact=false desktop=true" },
  ])("breakpoint hooks at $width px: $expected", async ({ width, expected }) => {
    const page = await freshGallery({ width: 1280 });
    await page.setViewportSize({ width, height: 1100 });
    await page.getByTestId("breakpoints").filter({ hasText: expected }).waitFor();
    await page.close();
  });

  it("a loading button is busy and disabled and shows a spinner instead of its icon", async () => {
    const page = await freshGallery();
    const button = page.getByTestId("loading-button");
    expect(await button.isDisabled()).toBe(true);
    expect(await button.getAttribute("aria-busy")).toBe("true");
    expect(await button.getByRole("status", { name: "Загрузка" }).count()).toBe(1);
    expect(await button.locator("svg").count()).toBe(1);
    await page.close();
  });

  it("a segmented choice reports the option clicked and moves the selection", async () => {
    const page = await freshGallery();
    const group = page.getByRole("radiogroup", { name: "Период" });
    await group.getByRole("radio", { name: "Месяц" }).click();
    await group.locator("[role=radio][aria-checked=true]", { hasText: "Месяц" }).waitFor();
    expect(await group.locator("[role=radio][aria-checked=true]").count()).toBe(1);
    await page.close();
  });

  it("a switch toggles by click and by keyboard", async () => {
    const page = await freshGallery();
    const sound = page.getByRole("switch", { name: "Звук" });
    await sound.click();
    expect(await sound.getAttribute("aria-checked")).toBe("false");
    await sound.press("Space");
    expect(await sound.getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("switch", { name: "Недоступно" }).isDisabled()).toBe(true);
    await page.close();
  });

  it("an icon button's label is its tooltip, shown after the pointer rests on it", async () => {
    const page = await freshGallery();
    await page.getByRole("button", { name: "Поиск" }).hover();
    const tip = page.getByRole("tooltip", { name: "Поиск" });
    await tip.waitFor();
    await page.close();
  });
});

describe("AvatarPicker", () => {
  it("refuses a file that is not an image and uploads an image", async () => {
    const page = await freshGallery();
    const chooser = page.locator("[data-kit=avatar-picker] input[type=file]");
    expect(await chooser.getAttribute("accept")).toBe("image/png,image/jpeg,image/webp,image/gif");

    await chooser.setInputFiles({ name: "doc.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4") });
    await page.getByRole("button", { name: "Выберите изображение" }).waitFor();
    expect(await page.locator("[data-kit=avatar-picker] img").count()).toBe(0);

    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#f00"/></svg>';
    await chooser.setInputFiles({ name: "me.svg", mimeType: "image/svg+xml", buffer: Buffer.from(svg) });
    await page.locator("[data-kit=avatar-picker] img").waitFor();
    await page.getByRole("button", { name: "Удалить фото" }).click();
    await page.locator("[data-kit=avatar-picker] img").waitFor({ state: "detached" });
    await page.close();
  });
});
