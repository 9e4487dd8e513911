import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, type KitBrowser } from "../kit/support/browser";
import { startGallery, type GalleryServer } from "../kit/support/gallery-server";
import { expectReference } from "../kit/support/reference-image";

// The call screens in Chromium over the real call engine, with a scripted media-server room in
// place of a media server, on both sides of the 640 px narrow-window line.

const here = dirname(fileURLToPath(import.meta.url));
const referenceDir = join(here, "reference");
const artifactsDir = resolve(here, "../.artifacts/calls");

const ME = "0190a000-0000-7000-8000-0000000000a1";
const BORIS = "0190a000-0000-7000-8000-0000000000b2";
const VERA = "0190a000-0000-7000-8000-0000000000c3";
const DIRECT = "0190a000-0000-7000-8000-0000000000d1";
const GROUP = "0190a000-0000-7000-8000-0000000000d2";
const STRANGER_CHAT = "0190a000-0000-7000-8000-0000000000d9";
const T0 = Date.parse("2025-03-01T12:00:00Z");

let harness: GalleryServer;
let browser: KitBrowser;

beforeAll(async () => {
  harness = await startGallery(join(here, "page"));
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await harness?.close();
});

const call = (doriId: string, change: Record<string, unknown> = {}) => ({
  id: `0190a000-0000-7000-8000-00000000c0${doriId.slice(-2)}`,
  doriId,
  kind: "audio",
  startedBy: BORIS,
  startedAt: "2025-03-01T11:59:00Z",
  participants: [BORIS],
  ...change,
});

async function open(width: number, options: { webrtc?: boolean; enabled?: boolean; fixedTime?: number } = {}): Promise<Page> {
  const page = await browser.newPage({ width, height: 720, reducedMotion: true });
  // A fixed clock also stops the screens' exit animations, so only the clock's own test has one.
  if (options.fixedTime !== undefined) await page.clock.setFixedTime(options.fixedTime);
  const query = new URLSearchParams({ headers: `${DIRECT}:Борис,${GROUP}:Команда`, ...(options.webrtc === false ? { webrtc: "0" } : {}) });
  await page.goto(`${harness.url}?${query}`);
  await page.waitForFunction(() => "callHarness" in window);
  await page.evaluate(
    ({ DIRECT, GROUP, BORIS, VERA, ME, enabled }) => {
      const h = window.callHarness;
      h.seedChat(DIRECT, "direct", "Борис", [
        { id: ME, displayName: "Анна" },
        { id: BORIS, displayName: "Борис" },
      ]);
      h.seedChat(GROUP, "group", "Команда", [
        { id: ME, displayName: "Анна" },
        { id: BORIS, displayName: "Борис" },
        { id: VERA, displayName: "Вера" },
      ]);
      h.setEnabled(enabled);
    },
    { DIRECT, GROUP, BORIS, VERA, ME, enabled: options.enabled ?? true },
  );
  return page;
}

const h = <A extends unknown[]>(page: Page, run: (...args: A) => unknown, ...args: A) =>
  page.evaluate(({ source, args }) => new Function(`return (${source})(...arguments)`)(...args), { source: run.toString(), args });

async function startDirectCall(page: Page, kind: "audio" | "video" = "audio") {
  await page.getByTestId(`header-${DIRECT}`).getByRole("button", { name: kind === "video" ? "Видеозвонок" : "Аудиозвонок" }).click();
  await page.getByTestId("full-call").waitFor();
}

const WIDTHS = [639, 641] as const;

describe("call buttons", () => {
  it.each(WIDTHS)("at %s px: none while calls are off, both while on, disabled in the chat's own call", async (width) => {
    const page = await open(width, { enabled: false });
    const header = page.getByTestId(`header-${DIRECT}`);
    expect(await header.getByRole("button").count()).toBe(0);
    await h(page, () => window.callHarness.setEnabled(true));
    await header.getByRole("button", { name: "Аудиозвонок" }).waitFor();
    expect(await header.getByRole("button", { name: "Видеозвонок" }).isEnabled()).toBe(true);
    await startDirectCall(page, "video");
    expect(await header.getByRole("button", { name: "Аудиозвонок" }).isDisabled()).toBe(true);
    expect(await page.getByTestId(`header-${GROUP}`).getByRole("button", { name: "Аудиозвонок" }).isEnabled()).toBe(true);
    expect(await page.evaluate(() => window.callHarness.requests)).toEqual([`start ${DIRECT} video`]);
    await page.close();
  });

  it("are not offered where the web view has no WebRTC, and a join there says why", async () => {
    const page = await open(641, { webrtc: false });
    expect(await page.getByTestId(`header-${DIRECT}`).getByRole("button").count()).toBe(0);
    await h(page, (c) => window.callHarness.event({ type: "call.updated", call: c as never }), call(GROUP, { participants: [BORIS, VERA] }));
    await page.getByRole("button", { name: "Присоединиться" }).click();
    await page.getByText("Звонки не поддерживаются на этом устройстве").waitFor();
    expect(await page.evaluate(() => window.callHarness.requests)).toEqual([]);
    await page.close();
  });
});

describe("the banner of a running call", () => {
  it.each(WIDTHS)("at %s px: shows for a call elsewhere, hides while it rings here, while in it and when empty", async (width) => {
    const page = await open(width);
    const banner = page.getByTestId(`header-${GROUP}`).getByTestId("ongoing-call");
    await h(page, (c) => window.callHarness.event({ type: "call.updated", call: c as never }), call(GROUP, { kind: "video", participants: [BORIS, VERA] }));
    expect(await banner.innerText()).toMatch(/^Идёт видеозвонок · 2 участника\s*Присоединиться$/);

    await h(page, (c) => window.callHarness.event({ type: "call.ring", call: c as never }), call(GROUP, { kind: "video", participants: [BORIS, VERA] }));
    await page.getByRole("alertdialog").waitFor();
    expect(await banner.count()).toBe(0);
    await page.getByRole("button", { name: "Отклонить" }).click();
    await banner.waitFor();

    await banner.getByRole("button", { name: "Присоединиться" }).click();
    await page.getByTestId("full-call").waitFor();
    expect(await banner.count()).toBe(0);
    expect(await page.evaluate(() => window.callHarness.requests)).toEqual([`decline ${GROUP}`, `join ${GROUP}`]);

    await h(page, (c) => window.callHarness.event({ type: "call.updated", call: c as never }), call(DIRECT, { participants: [] }));
    expect(await page.getByTestId(`header-${DIRECT}`).getByTestId("ongoing-call").count()).toBe(0);
    await page.close();
  });
});

describe("the incoming card", () => {
  it("offers decline, answer with video and answer for a video call, and answers without the camera", async () => {
    const page = await open(641);
    await h(page, (c) => window.callHarness.event({ type: "call.ring", call: c as never }), call(DIRECT, { kind: "video" }));
    const card = page.getByRole("alertdialog", { name: "Видеозвонок: Борис" });
    await card.waitFor();
    expect(await card.getByRole("button").evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")))).toEqual([
      "Отклонить",
      "Ответить с видео",
      "Ответить",
    ]);
    expect(await card.innerText()).toContain("Входящий видеозвонок…");
    expect((await card.boundingBox())!.width).toBe(420);
    await expectReference(await page.screenshot({ animations: "disabled", caret: "hide" }), referenceDir, "incoming-641", artifactsDir);
    await card.getByRole("button", { name: "Ответить", exact: true }).click();
    await page.getByTestId("full-call").waitFor();
    expect(await page.evaluate(() => window.callHarness.state().active?.cameraOn)).toBe(false);
    await page.close();
  });

  it("rings for a chat missing from the list under the generic title, narrowed to the window", async () => {
    const page = await browser.newPage({ width: 400, height: 600, reducedMotion: true });
    await page.goto(harness.url);
    await page.waitForFunction(() => "callHarness" in window);
    await h(page, (c) => window.callHarness.event({ type: "call.ring", call: c as never }), call(STRANGER_CHAT));
    const card = page.getByRole("alertdialog", { name: "Звонок: Входящий звонок" });
    await card.waitFor();
    expect(await card.getByRole("button").count()).toBe(2);
    expect((await card.boundingBox())!.width).toBe(376);
    await page.close();
  });
});

describe("the call screen", () => {
  it.each([
    [639, 1],
    [641, 2],
  ])("at %s px two people share a grid of %s column(s), and a remote share takes the stage", async (width, columns) => {
    const page = await open(width);
    await startDirectCall(page);
    expect(await page.getByText("Ждём ответа…").count()).toBe(1);
    await h(page, (id) => window.callHarness.join(id as string, "Борис", "#d9467a"), `${BORIS}.laptop`);
    const grid = page.getByTestId("call-grid");
    expect(await grid.getAttribute("data-columns")).toBe(String(columns));
    expect(await page.getByText("Ждём ответа…").count()).toBe(0);
    expect(await grid.getByRole("group").evaluateAll((tiles) => tiles.map((t) => t.getAttribute("aria-label")))).toEqual([
      "Участник Вы",
      "Участник Борис",
    ]);
    // The remote picture is a stream: its tile stays black until the first frame arrives.
    await page.waitForFunction(() => [...document.querySelectorAll("video")].every((v) => v.readyState >= 2));
    await expectReference(await page.screenshot({ animations: "disabled", caret: "hide" }), referenceDir, `grid-${width}`, artifactsDir);

    await h(page, (id) => window.callHarness.share(id as string, "#0f766e", true), `${BORIS}.laptop`);
    const stage = page.getByTestId("call-stage");
    await stage.waitFor();
    expect([await stage.getAttribute("data-stage"), await stage.getAttribute("data-stage-kind")]).toEqual([`${BORIS}.laptop`, "screen"]);
    expect(await stage.innerText()).toContain("со звуком");
    expect(await page.getByTestId("call-strip").getByRole("group").count()).toBe(2);
    expect(await grid.count()).toBe(0);
    await page.waitForFunction(() => [...document.querySelectorAll("video")].every((v) => v.readyState >= 2));
    await expectReference(await page.screenshot({ animations: "disabled", caret: "hide" }), referenceDir, `stage-${width}`, artifactsDir);
    await page.close();
  });

  it.each([
    [2, 2],
    [5, 3],
    [10, 4],
  ])("%s participants lay out in %s columns on a wide window", async (count, columns) => {
    const page = await open(1100);
    await startDirectCall(page);
    await h(page, (n) => {
      for (let i = 1; i < (n as number); i++) window.callHarness.join(`0190a000-0000-7000-8000-0000000001${String(i).padStart(2, "0")}.d`, `Гость ${i}`);
    }, count);
    expect(await page.getByTestId("call-grid").getAttribute("data-columns")).toBe(String(columns));
    await page.close();
  });

  it("pinning someone who then leaves returns the stage to the first share, then to the grid", async () => {
    const page = await open(1100);
    await startDirectCall(page);
    await h(page, (b, v) => {
      window.callHarness.join(b as string, "Борис", "#d9467a");
      window.callHarness.join(v as string, "Вера", "#e0662b");
      window.callHarness.share(b as string, "#0f766e");
    }, `${BORIS}.laptop`, `${VERA}.phone`);
    const stage = page.getByTestId("call-stage");
    expect(await stage.getAttribute("data-stage")).toBe(`${BORIS}.laptop`);

    const vera = page.getByTestId("call-strip").getByRole("group", { name: "Участник Вера" });
    await vera.hover();
    await vera.getByRole("button", { name: "Закрепить Вера" }).click();
    expect([await stage.getAttribute("data-stage"), await stage.getAttribute("data-stage-kind")]).toEqual([`${VERA}.phone`, "camera"]);
    await stage.hover();
    await stage.getByRole("button", { name: "Открепить" }).waitFor();

    await h(page, (v) => window.callHarness.leave(v as string), `${VERA}.phone`);
    expect(await stage.getAttribute("data-stage")).toBe(`${BORIS}.laptop`);
    expect(await page.evaluate(() => window.callHarness.state().active?.pinned)).toBeNull();
    await h(page, (b) => window.callHarness.stopShare(b as string), `${BORIS}.laptop`);
    await page.getByTestId("call-grid").waitFor();
    await page.close();
  });

  it("reads the duration since the answer: 3,725 s is 1:02:05; a poor connection warns", async () => {
    const page = await open(641, { fixedTime: T0 });
    await startDirectCall(page);
    await h(page, (id) => window.callHarness.join(id as string, "Борис"), `${BORIS}.laptop`);
    await h(page, (at) => window.callHarness.patchActive({ connectedAt: at as number }), T0 - 3_725_000);
    const status = page.getByTestId("call-status");
    await expect.poll(() => status.innerText()).toBe("Аудиозвонок · 1:02:05");
    await h(page, (id) => window.callHarness.quality(id as string, "poor"), `${ME}.harness`);
    await page.getByText("слабая связь").waitFor();
    await page.close();
  });

  it("shares the screen as chosen: the line names 2160p, 30 к/с and со звуком, the mini badge reads 4K", async () => {
    const page = await open(1100);
    await page.evaluate(() => localStorage.setItem("vexo.screenShare", JSON.stringify({ quality: "8K", fps: 60, audio: false })));
    await startDirectCall(page);
    await h(page, (id) => window.callHarness.join(id as string, "Борис"), `${BORIS}.laptop`);
    await page.getByRole("button", { name: "Демонстрация экрана (720p / 1080p / 2K)" }).click();
    const dialog = page.getByRole("dialog", { name: "Демонстрация экрана" });
    await dialog.waitFor();
    // The remembered choice names no known quality, so the dialog opens at 1080p.
    expect(await dialog.getByRole("radio", { checked: true }).allInnerTexts()).toEqual(["1080p\n1920×1080", "60 к/с · плавно"]);
    await dialog.getByRole("radio", { name: /4K/ }).click();
    await dialog.getByRole("radio", { name: "30 к/с · чётко" }).click();
    await dialog.getByRole("switch", { name: "Передавать звук" }).click();
    await dialog.getByRole("button", { name: "Выбрать экран" }).click();
    await dialog.waitFor({ state: "detached" });

    const line = page.getByTestId("share-line");
    expect(await line.innerText()).toBe("Вы показываете экран · 2160p, 30 к/с, со звуком");
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem("vexo.screenShare")))!)).toEqual({ quality: "2160p", fps: 30, audio: true });
    const [request] = (await page.evaluate(() => window.callHarness.screenRequests())) as { capture: { resolution: unknown } }[];
    expect(request!.capture.resolution).toEqual({ width: 3840, height: 2160, frameRate: 30 });
    expect(await page.getByRole("button", { name: "Остановить демонстрацию" }).count()).toBe(1);

    await page.getByRole("button", { name: "Свернуть" }).click();
    const mini = page.getByTestId("mini-call");
    await mini.waitFor();
    expect(await mini.getByTestId("quality-badge").innerText()).toBe("4K");
    await page.close();
  });

  it.each(WIDTHS)("at %s px the mini player sits at the bottom right and its slider sets everyone's volume", async (width) => {
    const page = await open(width);
    await startDirectCall(page);
    await h(page, (id) => window.callHarness.join(id as string, "Борис"), `${BORIS}.laptop`);
    await page.getByRole("button", { name: "Свернуть" }).click();
    const mini = page.getByTestId("mini-call");
    await mini.waitFor();
    expect(await mini.getAttribute("aria-label")).toBe("Звонок: Борис");
    await page.getByTestId("full-call").waitFor({ state: "detached" });
    // The mini player grows into its place; its box is read once it has arrived.
    await expect
      .poll(async () => {
        const box = (await mini.boundingBox())!;
        return [Math.round(box.x + box.width), Math.round(box.width)];
      })
      .toEqual([width - 12, 380]);
    expect(await mini.getByTestId("quality-badge").innerText()).toBe("HiFi");
    await mini.getByRole("slider", { name: "Громкость собеседников" }).fill("40");
    expect(await page.evaluate(() => window.callHarness.state().active?.volume)).toBe(0.4);
    expect(await page.getByTestId("call-activity").evaluate((bar) => bar.style.width)).toBe("35%");
    await h(page, (id) => window.callHarness.speak([id as string]), `${BORIS}.laptop`);
    expect(await page.getByTestId("call-activity").evaluate((bar) => bar.style.width)).toBe("100%");
    await expectReference(await page.screenshot({ animations: "disabled", caret: "hide" }), referenceDir, `mini-${width}`, artifactsDir);
    await mini.getByRole("button", { name: "Развернуть звонок" }).click();
    await page.getByTestId("full-call").waitFor();
    await page.getByTestId("full-call").getByRole("button", { name: "Завершить звонок" }).click();
    await page.getByTestId("full-call").waitFor({ state: "detached" });
    expect(await page.evaluate(() => window.callHarness.requests)).toEqual([`start ${DIRECT} audio`, `leave ${DIRECT}`]);
    await page.close();
  });
});
