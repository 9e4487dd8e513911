// The sign-in wizard in the browser build against the development server: every road a user
// takes through it, and a reference image of each step.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import type { DevServer } from "../../devserver/src/server";
import type { StaticBuild } from "../session/support/static-build";
import { codeField, expectScreen, freshWizard, requestCode, startPhone, step, wizardSuite } from "./support/wizard";

const suite = wizardSuite();
let server: DevServer;
let build: StaticBuild;
let page: Page;
beforeEach(() => void ({ server, build, page } = suite));

const code = (phone: string) => server.control.pendingCode(phone)!;

/** An authenticator code that is not the account's current one. */
const wrongTwoFactorCode = (userId: string) => (server.control.twoFactorCode(userId) === "000000" ? "111111" : "000000");

/** Seeds an account with two-step verification and signs in up to its second step. */
async function toSecondStep(phone: string, username: string) {
  const me = server.control.seedUser({ phone, displayName: "Вера", username });
  const setup = server.control.setTwoFactor(me.id, true)!;
  await freshWizard(page, build.origin);
  await startPhone(page);
  await requestCode(page, phone.slice(2));
  await step(page, "code");
  await codeField(page).fill(code(me.phone));
  await step(page, "twofactor");
  return { me, setup };
}

describe("a new account", () => {
  it("goes from the welcome screen through code and profile into the messenger", async () => {
    server.control.seedUser({ phone: "+79120009999", displayName: "Занято", username: "taken_name" });
    await page.addInitScript(() => {
      const seen: Record<string, number> = {};
      (window as unknown as { seen: typeof seen }).seen = seen;
      new MutationObserver(() => {
        if (!seen.done && document.querySelector('[data-step="done"]')) seen.done = Date.now();
        if (!seen.shell && document.querySelector('[data-testid="app-shell"]')) seen.shell = Date.now();
      }).observe(document, { subtree: true, childList: true, attributes: true });
    });
    await freshWizard(page, build.origin);
    await expectScreen(page, "welcome");

    await startPhone(page);
    await page.getByLabel("Номер телефона").fill("9120000001");
    await expect.poll(() => page.getByLabel("Номер телефона").inputValue()).toBe("912 000-00-01");
    await expectScreen(page, "phone");
    await page.getByRole("button", { name: "Получить код" }).click();

    await step(page, "code");
    await page.getByText("Код выведен в лог сервера (режим разработки)").waitFor();
    await page.getByText("+7 912 000 00 01").waitFor();
    const countdown = page.getByText(/^Отправить повторно через \d:\d\d$/);
    await countdown.waitFor();
    await expectScreen(page, "code", [countdown]);

    await codeField(page).fill("000000");
    await page.getByText("Неверный код. Осталось попыток: 4").waitFor();
    await codeField(page).fill(code("+79120000001"));

    await step(page, "profile");
    await expect.poll(() => page.locator('[data-step="profile"][data-current]').count()).toBe(1);
    const username = page.getByLabel("Имя пользователя");
    await page.getByText("Латиница, цифры и _, от 5 символов").waitFor();
    const formatError = page.getByText("Латиница, цифры и _, 5–32 символа, начинается с буквы");
    await username.fill("a");
    expect(await formatError.count()).toBe(0);
    await username.fill("1a");
    await formatError.waitFor();
    await username.fill("taken_name");
    await page.getByText("Это имя уже занято").waitFor();
    await page.getByLabel("Имя", { exact: true }).fill("Алиса Новикова");
    expect(await page.getByRole("button", { name: "Готово" }).isDisabled()).toBe(true);
    await username.fill("  alice_n  ");
    expect(await username.inputValue()).toBe("alice_n");
    await page.getByText("Отличное имя — свободно").waitFor();
    // The avatar's colour follows the new account's random id.
    await expectScreen(page, "profile", [page.getByRole("button", { name: "Загрузить фото" }).locator("..")]);

    await page.getByRole("button", { name: "Готово" }).click();
    // The done step stays 1.1 s: its picture is taken at once, its running animations finished.
    await page.getByText("Всё готово!").waitFor();
    await expectScreen(page, "done");
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 10_000 });
    const seen = await page.evaluate(() => (window as unknown as { seen: { done: number; shell: number } }).seen);
    expect(seen.shell - seen.done).toBeGreaterThanOrEqual(1100);
    await page.locator('[data-realtime="online"]').waitFor({ timeout: 15_000 });

    // The session was stored: a reload boots straight into the messenger.
    await page.reload();
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
  });
});

describe("an account with two-step verification", () => {
  it("asks for the second step, refuses a wrong code, signs in with the right one", async () => {
    const { me } = await toSecondStep("+79120000002", "boris_2fa");
    expect(await page.locator("[data-testid=auth-progress] [data-step]").evaluateAll((dots) => dots.map((d) => d.getAttribute("data-step")))).toEqual([
      "phone",
      "code",
      "twofactor",
      "profile",
    ]);
    await expectScreen(page, "two-factor");
    await codeField(page).fill(wrongTwoFactorCode(me.id));
    await page.getByText("Неверный код", { exact: true }).waitFor();

    await codeField(page).fill(server.control.twoFactorCode(me.id));
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
  });

  it("signs in with a backup code typed in lower case, and after too many wrong codes says to start over", async () => {
    const { me, setup } = await toSecondStep("+79120000003", "vera_2fa");

    for (let i = 0; i < 5; i++) {
      await codeField(page).fill(wrongTwoFactorCode(me.id));
      await page.getByRole("alert").waitFor();
      await expect.poll(() => codeField(page).isEnabled()).toBe(true);
    }
    await page.getByText("Слишком много попыток. Войдите заново").waitFor();

    // Back to the number: the challenge is gone, and a new sign-in asks again.
    await page.getByRole("button", { name: "Назад" }).click();
    await step(page, "phone");
    server.control.advanceClock(60_000);
    await page.getByRole("button", { name: "Получить код" }).click();
    await step(page, "code");
    await codeField(page).fill(code(me.phone));
    await step(page, "twofactor");
    await page.getByRole("button", { name: "Использовать резервный код" }).click();
    const backup = page.getByLabel("Резервный код");
    await backup.pressSequentially(setup.backupCodes[0]!.toLowerCase());
    expect(await backup.inputValue()).toBe(setup.backupCodes[0]);
    await page.getByRole("button", { name: "Войти" }).click();
    await page.locator('[data-testid="app-shell"]').waitFor({ timeout: 15_000 });
  });
});

describe("codes that run out", () => {
  it("refuses an expired code and resends once the countdown reaches zero", async () => {
    await page.clock.install();
    await freshWizard(page, build.origin);
    await startPhone(page);
    await requestCode(page, "9120000004");
    await step(page, "code");
    // The clock still runs here: on a loaded machine the step can appear a second or more late.
    await page.getByText(/^Отправить повторно через (1:00|0:5\d)$/).waitFor();
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50);
    await page.clock.fastForward(1000);
    // On a loaded machine more than a second may pass before the clock pauses: any 0:5x shows it counting.
    await page.getByText(/^Отправить повторно через 0:5\d$/).waitFor();
    expect(await page.getByRole("button", { name: "Отправить код ещё раз" }).count()).toBe(0);

    server.control.advanceClock(301_000);
    await codeField(page).fill(code("+79120000004"));
    await page.getByText("Срок действия кода истёк — запросите новый").waitFor();

    await page.clock.fastForward(59_000);
    const resend = page.getByRole("button", { name: "Отправить код ещё раз" });
    await resend.waitFor();
    // The code went to the server's log: no second channel is offered.
    expect(await page.getByRole("button", { name: /Получить код (по SMS|в Telegram)/ }).count()).toBe(0);
    await resend.click();
    await page.getByText("Отправить повторно через 1:00").waitFor();
    expect(await codeField(page).inputValue()).toBe("");

    await page.clock.resume();
    await codeField(page).fill(code("+79120000004"));
    await page.locator('[data-testid="auth-flow"][data-step="profile"]').waitFor();
  });

  it("offers the other channel after the countdown when the server can use it", async () => {
    server.control.setOtpDelivery({ sms: true, telegram: true, mode: "channel" });
    await freshWizard(page, build.origin);
    await startPhone(page);
    await requestCode(page, "9120000005");
    await step(page, "code");
    await page.getByText("Мы отправили код по SMS").waitFor();
    server.control.advanceClock(60_000);
    await page.clock.install();
    await page.clock.fastForward(61_000);
    await page.getByRole("button", { name: "Получить код в Telegram" }).click();
    await page.getByText("Мы отправили код в Telegram").waitFor();
    // Resending elsewhere leaves the remembered choice alone.
    expect(await page.evaluate(() => localStorage.getItem("vexo.otpChannel"))).toBeNull();
  });
});

describe("refusals while asking for a code", () => {
  it("shows the resend wait of a number that just got a code", async () => {
    await freshWizard(page, build.origin);
    await startPhone(page);
    await requestCode(page, "9120000006");
    await step(page, "code");
    await page.getByRole("button", { name: "Изменить номер" }).click();
    await step(page, "phone");
    expect(await page.getByLabel("Номер телефона").inputValue()).toBe("912 000-00-06");
    server.control.advanceClock(18_000);
    await page.getByRole("button", { name: "Получить код" }).click();
    const refusal = page.getByText(/^Код уже отправлен, подождите немного \(\d+ с\)$/);
    await refusal.waitFor();
    // The server counts from its own send: 60 s less the 18 s skipped and the seconds the test took.
    const wait = Number(/\((\d+) с\)/.exec((await refusal.textContent())!)![1]);
    expect(wait).toBeGreaterThan(30);
    expect(wait).toBeLessThanOrEqual(42);

    // Without a wait in the answer the page says 60 s; typing clears the refusal.
    server.control.failNext("auth.requestOtp", { kind: "status", status: 429, code: "otp_resend_too_early", message: "wait" });
    await page.getByRole("button", { name: "Получить код" }).click();
    await page.getByText("Код уже отправлен, подождите немного (60 с)").waitFor();
    await page.getByLabel("Номер телефона").press("End");
    await page.getByLabel("Номер телефона").press("Backspace");
    await expect.poll(() => page.getByText(/Код уже отправлен/).count()).toBe(0);
  });

  it("shows a captcha demand and lets the user try again", async () => {
    server.control.failNext("auth.requestOtp", { kind: "status", status: 403, code: "captcha_required", message: "captcha" });
    await freshWizard(page, build.origin);
    await startPhone(page);
    await requestCode(page, "9120000007");
    await page.getByText("Подтвердите, что вы не робот").waitFor();
    const send = page.getByRole("button", { name: "Получить код" });
    expect(await send.isEnabled()).toBe(true);
    await send.click();
    await step(page, "code");
  });

  it("sends by Telegram when the server has only Telegram, and keeps the remembered SMS choice", async () => {
    server.control.setOtpDelivery({ sms: false, telegram: true, mode: "channel" });
    await freshWizard(page, build.origin);
    await startPhone(page);
    await page.getByText("Код придёт в официальный чат «Verification Codes» в Telegram · SMS пока недоступны").waitFor();
    expect(await page.getByRole("radio", { name: "Telegram" }).getAttribute("aria-checked")).toBe("true");
    await page.getByRole("radio", { name: "SMS" }).click();
    expect(await page.getByRole("radio", { name: "Telegram" }).getAttribute("aria-checked")).toBe("true");
    await requestCode(page, "9120000008");
    await step(page, "code");
    await page.getByText("Мы отправили код в Telegram").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("vexo.otpChannel"))).toBeNull();
  });

  it("disables the request when the server can send no codes", async () => {
    server.control.setOtpDelivery({ sms: false, telegram: false });
    await freshWizard(page, build.origin);
    await startPhone(page);
    await page.getByText("Сервер пока не может отправлять коды").waitFor();
    await page.getByLabel("Номер телефона").fill("9120000009");
    expect(await page.getByRole("button", { name: "Получить код" }).isDisabled()).toBe(true);
  });

  it("switches the country from a pasted international number and through the picker", async () => {
    await freshWizard(page, build.origin);
    await startPhone(page);
    await page.getByLabel("Номер телефона").fill("+44 7400 123456");
    await page.getByRole("button", { name: "Страна: Великобритания" }).waitFor();
    expect(await page.getByLabel("Номер телефона").inputValue()).toBe("7400123456");

    await page.getByRole("button", { name: /^Страна:/ }).click();
    await page.getByLabel("Поиск страны").fill("+7");
    const options = page.getByRole("option");
    expect((await options.allTextContents()).map((text) => text.replace(/\+\d+$/, ""))).toEqual(["Казахстан", "Россия"]);
    await expectScreen(page, "country-picker");
    await page.getByRole("option", { name: /Казахстан/ }).click();
    await page.getByRole("button", { name: "Страна: Казахстан" }).waitFor();
    expect(await page.getByLabel("Номер телефона").inputValue()).toBe("");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("type"))).toBe("tel");
  });
});
