// Updates in the real host, as the page drives them: the development build's updater reads the
// manifest of the development download server (over TLS, with the certificate the build made)
// and installs over the program it runs from, an AppImage in a temporary install folder. Every
// refusal leaves that file as it was and restarts nothing; a signed artefact replaces it and
// the restart starts the new program.
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { linuxTarget, startUpdateServer, type ReleaseFault, type UpdateServer } from "../../devserver/src/updates/update-server";
import { type RunningHost, hostBinary, launchHost, waitForBridge } from "./support/host";
import { descendants, hostPids } from "./support/processes";

let devserver: DevServer;
let updates: UpdateServer;
let host: RunningHost | undefined;
let folder: string;
let installed: string;
let marker: string;
let installedDigest: string;

const digest = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");

beforeAll(async () => {
  // The page's default server and the build's update endpoint (host/cmake/updates.cmake).
  devserver = await startDevServer({ port: 3000, testMode: true });
  updates = await startUpdateServer({ keysDir: join(dirname(hostBinary()), "dev-update") });
  folder = mkdtempSync(join(tmpdir(), "vexo-install-"));
  mkdirSync(join(folder, "install"));
  installed = join(folder, "install", "vexo-chat.AppImage");
  marker = join(folder, "restarted");
  copyFileSync(hostBinary(), installed);
  chmodSync(installed, 0o755);
  installedDigest = digest(installed);
  devserver.control.setAppConfig({ minVersion: "0.10.0", latestVersion: "0.10.0" });
});

afterAll(async () => {
  await host?.stop();
  await updates?.close();
  await devserver?.close();
  rmSync(folder, { recursive: true, force: true });
});

async function pageText(): Promise<string> {
  return String(await host!.session.execute("return document.body.innerText;"));
}

async function waitForText(text: string, timeoutMs = 20_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shown = await pageText();
    if (shown.includes(text)) return;
    if (Date.now() > deadline) throw new Error(`"${text}" did not show; the page shows:\n${shown}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Clicks the overlay's button once the update flow is in `state` and the button carries the label. */
async function press(label: string, state: string): Promise<void> {
  const deadline = Date.now() + 20_000;
  for (;;) {
    const clicked = await host!.session.execute(
      `const button = [...document.querySelectorAll('[role="alertdialog"][data-update="' + arguments[1] + '"] button')]
         .find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
       if (button) button.click();
       return Boolean(button);`,
      [label, state],
    );
    if (clicked === true) return;
    if (Date.now() > deadline) throw new Error(`no button "${label}" in ${state}; the page shows:\n${await pageText()}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

function expectNothingChanged(): void {
  expect(digest(installed)).toBe(installedDigest);
  expect(readdirSync(join(folder, "install"))).toEqual(["vexo-chat.AppImage"]);
  expect(existsSync(marker)).toBe(false);
}

/** The new program: it writes down that it was started, and with which arguments. */
const newProgram = () => Buffer.from(`#!/bin/sh\nprintf '%s\\n' "vexo chat 0.10.0" "$@" > '${marker}'\n`);

describe("updating the installed program from the forced-update overlay", () => {
  it("refuses a manifest without an entry for this system and says what can be done", async () => {
    updates.publish({ version: "0.10.0", artefact: newProgram(), fault: "noLinuxEntry" });
    host = await launchHost({ binary: installed, env: { APPIMAGE: installed } });
    await waitForBridge(host.session);
    await waitForText("Нужно обновить приложение");
    await waitForText(`the update manifest has no entry for ${linuxTarget()}`);
    await waitForText("установите новую версию вручную");
    expect(updates.requests).toContain("/download/latest.json");
    expectNothingChanged();
  });

  it.each<{ fault: ReleaseFault; error: string }>([
    { fault: "tampered", error: "the update's signature does not match the downloaded file" },
    { fault: "wrongKey", error: "the update is signed with another key" },
    { fault: "truncated", error: "the update download failed" },
  ])("refuses a $fault artefact without writing anything or restarting", async ({ fault, error }) => {
    updates.publish({ version: "0.10.0", artefact: newProgram(), fault });
    await press("Проверить снова", "error");
    await press("Обновить", "available");
    await waitForText(error);
    expect(updates.requests.filter((path) => path.endsWith(".AppImage")).length).toBeGreaterThan(0);
    expectNothingChanged();
  });

  it("installs a signed artefact in place of the AppImage and restarts into it", async () => {
    const artefact = newProgram();
    const [old] = hostPids(installed, host!.runtimeDir);
    expect(old).toBeDefined();
    const processes = [old!, ...descendants(old!)];
    updates.publish({ version: "0.10.0", artefact });
    await press("Проверить снова", "error");
    await press("Обновить", "available");
    const deadline = Date.now() + 30_000;
    while (!existsSync(marker) || readFileSync(marker, "utf8") === "") {
      if (Date.now() > deadline) throw new Error("the new program was not started");
      await new Promise((done) => setTimeout(done, 100));
    }
    // The relaunch keeps the arguments it was started with.
    expect(readFileSync(marker, "utf8")).toBe("vexo chat 0.10.0\n--automation\n");
    expect(readFileSync(installed).equals(artefact)).toBe(true);
    expect(statSync(installed).mode & 0o777).toBe(0o755);
    expect(readdirSync(join(folder, "install"))).toEqual(["vexo-chat.AppImage"]);
    // The old program and its web processes are gone.
    while (processes.some((pid) => existsSync(`/proc/${pid}`))) {
      if (Date.now() > deadline) throw new Error("the old program is still running");
      await new Promise((done) => setTimeout(done, 100));
    }
  });
});
