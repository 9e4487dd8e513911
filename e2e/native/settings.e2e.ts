// The network section in the desktop window: its choices go to the host's real resolver
// (net_set_dns, net_dns_status, net_resolve) and "Проверить" labels where each answer came from.
// A loopback DNS-over-HTTPS endpoint answers with the development build's certificate, which
// that build trusts; the public resolver is unreachable inside the test's network namespace, so
// Google mode falls back to the system resolver at once.
import { lookup } from "node:dns/promises";
import { readFileSync, mkdirSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { hostname } from "node:os";
import { dirname, join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bundleProbe } from "./support/bundle-probe";
import { type RunningHost, hostBinary, launchHost, waitForBridge } from "./support/host";

const ZONE_NAME = "chat.vexo.test";
const artifactsDir = resolve(import.meta.dirname, "../.artifacts/native-settings");

let host: RunningHost | undefined;
let doh: Server;
let dohUrl = "";
const queries: string[] = [];

beforeAll(async () => {
  const keys = join(dirname(hostBinary()), "dev-update");
  doh = createServer({ cert: readFileSync(join(keys, "server.pem")), key: readFileSync(join(keys, "server.key")) }, (req, res) => {
    const url = new URL(req.url ?? "/", "https://doh.invalid");
    const name = (url.searchParams.get("name") ?? "").replace(/\.$/, "").toLowerCase();
    const type = url.searchParams.get("type") ?? "A";
    queries.push(`${name} ${type}`);
    const answer = name === ZONE_NAME && (type === "A" || type === "1") ? [{ name: `${ZONE_NAME}.`, type: 1, TTL: 300, data: "127.0.0.1" }] : [];
    res.writeHead(200, { "content-type": "application/dns-json" }).end(JSON.stringify({ Status: name === ZONE_NAME ? 0 : 3, Answer: answer }));
  });
  await new Promise<void>((done) => doh.listen(0, "127.0.0.1", done));
  dohUrl = `https://127.0.0.1:${(doh.address() as AddressInfo).port}/resolve`;
  const probe = await bundleProbe(resolve(import.meta.dirname, "support/settings-probe.ts"));
  host = await launchHost();
  await waitForBridge(host.session);
  await host.session.execute(probe);
});

afterAll(async () => {
  await host?.stop();
  await new Promise((done) => doh?.close(done));
});

const session = () => host!.session;

async function text(): Promise<string> {
  return String(await session().execute("return document.getElementById('settings-probe')?.innerText ?? '';"));
}

async function waitFor<T>(read: () => Promise<T>, ok: (value: T) => boolean, what: string): Promise<T> {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not happen; the section shows:\n${await text()}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Clicks the first enabled control of the section whose role and accessible text match. */
async function click(selector: string, label: string): Promise<void> {
  await waitFor(
    () =>
      session().execute(
        `const found = [...document.querySelectorAll('#settings-probe ' + arguments[0])]
           .find((e) => !e.disabled && !e.getAttribute('aria-busy') && e.textContent.includes(arguments[1]));
         if (found) found.click();
         return Boolean(found);`,
        [selector, label],
      ),
    (clicked) => clicked === true,
    `a click on "${label}"`,
  );
}

async function setField(label: string, value: string): Promise<void> {
  await session().execute(
    `const field = [...document.querySelectorAll('#settings-probe input')].find((i) => document.querySelector('label[for="' + i.id + '"]')?.textContent === arguments[0]);
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));`,
    [label, value],
  );
}

const result = () => session().execute("return document.querySelector('[data-testid=\"dns-result\"]')?.textContent ?? null;");

/** Presses "Проверить" and answers the line once the check has finished. */
async function check(): Promise<string> {
  await click("button", "Проверить");
  await waitFor(
    () =>
      session().execute(
        "return [...document.querySelectorAll('#settings-probe button')].some((b) => b.textContent.includes('Проверить') && !b.getAttribute('aria-busy'));",
      ),
    (done) => done === true,
    "the end of the check",
  );
  return String(await result());
}

const status = async () => (await session().executeAsync("const done = arguments[0]; window.__VEXO_IPC__.invoke('net_dns_status').then(done, (e) => done(String(e)));")) as { mode: unknown };

async function toast(message: string): Promise<void> {
  await waitFor(text, (shown) => shown.includes(message), `the toast "${message}"`);
}

describe("network and DNS in the desktop window", () => {
  it("applies a loopback DoH endpoint and labels a fresh and a cached answer", async () => {
    await session().execute("window.settingsProbe.network(arguments[0])", [`http://${ZONE_NAME}:3000`]);
    await waitFor(text, (shown) => shown.includes(`Разрешить адрес ${ZONE_NAME}`), "the check card");
    await click('[role="radio"]', "Свой DoH-сервер");
    await waitFor(text, (shown) => shown.includes("Адрес DoH JSON API"), "the endpoint field");
    // Chosen, not applied: the resolver still runs the mode it had.
    expect((await status()).mode).toEqual({ mode: "google" });
    await waitFor(text, (shown) => shown.includes("Сейчас действует: Google Public DNS"), "the mode in force");

    await setField("Адрес DoH JSON API", dohUrl.replace("https:", "http:"));
    await click("button", "Применить");
    await toast("custom DoH endpoint must use https");
    expect((await status()).mode).toEqual({ mode: "google" });

    await setField("Адрес DoH JSON API", dohUrl);
    await click("button", "Применить");
    await toast("Настройки DNS применены");
    expect((await status()).mode).toEqual({ mode: "custom", url: dohUrl });
    expect(await text()).not.toContain("Сейчас действует");
    expect(await check()).toBe("127.0.0.1 · DoH");
    expect(queries).toContain(`${ZONE_NAME} A`);
    expect(await check()).toBe("127.0.0.1 · кэш DoH");
    mkdirSync(artifactsDir, { recursive: true });
    writeFileSync(join(artifactsDir, "network-custom.png"), await session().screenshot());
  });

  it("labels the system resolver, the fallback from an unreachable Google endpoint and an IP address", async () => {
    await session().execute("window.settingsProbe.network(arguments[0])", ["http://localhost:3000"]);
    await click('[role="radio"]', "Системный");
    await toast("Настройки DNS применены");
    expect((await status()).mode).toEqual({ mode: "system" });
    expect(await check()).toMatch(/^(127\.0\.0\.1|::1)(, .+)? · системный$/);

    const machine = hostname();
    const known = await lookup(machine).then(() => true, () => false);
    if (known) {
      await session().execute("window.settingsProbe.network(arguments[0])", [`http://${machine}:3000`]);
      await click('[role="radio"]', "Google Public DNS");
      await toast("Настройки DNS применены");
      expect((await status()).mode).toEqual({ mode: "google" });
      expect(await check()).toMatch(/ · системный \(DoH недоступен\)$/);
    }

    await session().execute("window.settingsProbe.network(arguments[0])", ["http://127.0.0.1:3000"]);
    expect(await check()).toBe("127.0.0.1 · IP-адрес");
    // The speaker chooser needs setSinkId, which this engine does not offer (docs/settings.md says so).
    expect(await session().execute("return 'setSinkId' in HTMLMediaElement.prototype;")).toBe(false);
  });
});
