// What one small change costs the web view to draw, in the desktop host with a chat of 60 messages
// open: the interval between animation frames while each frame changes one thing (a row's time,
// the open chat's preview in the chat list, both), against frames where nothing changes, which
// the engine paces at the display's rate. Each change is drawn with the page's soft shadow as it
// ships (its contact blur drawn as hard layers, tokens.css) and with the token's own 2 px blur put
// back by a style sheet, in alternating rounds; and each change in the static reference
// (static_page: the host's engine settings, no script of the page) on a copy of the document as
// the page drew it: what the engine itself takes to draw that frame. A message that arrives or
// is acknowledged makes these very changes, and the page's thread is held for each frame.
// Beside them, what a frame in progress costs whatever else waits on that thread: a strict commit
// of one small record to a database of the page's own, idle, with the script busy 20 ms in every
// 30, and with one row's time changed every frame.
//
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/repaint_bench.mts [rounds]
import { mkdtempSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { z } from "zod";
import { startDevServer } from "../../devserver/src/server";
import { median, openChat, percentile, seedChat, signedInHost } from "./bench-chat";
import { captureDocument, writeCapture } from "./page-capture";
import { runStaticPage } from "./static-reference";

const ROUNDS = Math.max(1, Number(process.argv[2] ?? 3));
const FRAMES = 60;
const TITLE = "Перерисовка";

// The token's own value, as the utility drew it before its contact blur was drawn as layers.
const BLURRED = `.shadow-soft { box-shadow: var(--shadow-soft) !important; }`;

const CHANGES = ["nothing", "a row's time", "the chat list's preview", "both"] as const;
type Change = (typeof CHANGES)[number];

/**
 * The body of an async function that times `frames` frames, each changing one thing, and answers
 * their intervals; `sheet` is a style sheet put in for the while. The same body runs in the host's
 * page and, on a copy of its document, in the static reference.
 */
const frameTimes = (change: Change, frames: number, sheet: string) => `
  const [change, frames, sheet] = ${JSON.stringify([change, frames, sheet])};
  const style = document.createElement("style");
  style.textContent = sheet;
  document.head.append(style);
  const frame = () => new Promise((next) => requestAnimationFrame(next));
  const row = () => document.querySelector('[role="log"] [data-message-row]');
  const preview = () => document.querySelector('[aria-label="Список чатов"] [aria-current="true"] [data-part="preview"]');
  const changes = {
    "nothing": () => {},
    "a row's time": (i) => { (row().querySelector("time") ?? row()).textContent = "12:" + String(i % 60).padStart(2, "0"); },
    "the chat list's preview": (i) => { preview().textContent = "Вы: сообщение " + i; },
    "both": (i) => { changes["a row's time"](i); changes["the chat list's preview"](i); },
  };
  await frame();
  await frame();
  const intervals = [];
  let last = await frame();
  for (let i = 0; i < frames; i++) {
    changes[change](i);
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }
  style.remove();
  await frame();
  return intervals;`;

/** Milliseconds the page measured: frame intervals, or commit times. */
const readings = z.array(z.number());

const COMMIT_SCRIPT = `
  const [load, samples, done] = arguments;
  const opened = new Promise((ok, failed) => {
    const request = indexedDB.open("repaint-bench", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("records");
    request.onsuccess = () => ok(request.result);
    request.onerror = () => failed(request.error);
  });
  const frame = () => new Promise((next) => requestAnimationFrame(next));
  const row = () => document.querySelector('[role="log"] [data-message-row]');
  (async () => {
    const db = await opened;
    const commit = (key) => new Promise((ok, failed) => {
      const transaction = db.transaction("records", "readwrite", { durability: "strict" });
      transaction.objectStore("records").put({ text: "запись", key }, key);
      transaction.oncomplete = ok;
      transaction.onerror = () => failed(transaction.error);
    });
    let running = true;
    if (load === "script") (async () => { while (running) { const until = performance.now() + 20; while (performance.now() < until); await new Promise((next) => setTimeout(next, 10)); } })();
    if (load === "frames") (async () => { for (let i = 0; running; i++) { (row().querySelector("time") ?? row()).textContent = "13:" + String(i % 60).padStart(2, "0"); await frame(); } })();
    const times = [];
    for (let i = 0; i < samples; i++) {
      const started = performance.now();
      await commit("k" + i);
      times.push(performance.now() - started);
      await new Promise((next) => setTimeout(next, 40));
    }
    running = false;
    db.close();
    await frame();
    done(times);
  })().catch((error) => done(String(error)));`;
const LOADS = ["nothing else", "script", "frames"] as const;

const captured = mkdtempSync(join(tmpdir(), "vexo-repaint-capture-"));
const server = await startDevServer({ port: 0, testMode: true, accessTokenTtlSec: 3600 });
const seeded = await seedChat(server, 60, TITLE);
const host = await signedInHost(server, seeded);
try {
  await host.session.setScriptTimeout(120_000);
  await openChat(host, seeded);
  await new Promise((done) => setTimeout(done, 2000));
  const found = await host.session.execute(
    `return document.querySelector('[role="log"] [data-message-row]') !== null && document.querySelector('[aria-label="Список чатов"] [aria-current="true"] [data-part="preview"]') !== null;`,
  );
  if (found !== true) throw new Error("the open chat's row or its preview in the chat list was not found");
  // The document as the page drew it, for the static reference to show without any script.
  writeCapture(captured, await captureDocument(host.session));

  const runs = new Map<string, number[]>();
  for (let round = 0; round < ROUNDS; round++) {
    for (const change of CHANGES) {
      for (const drawn of round % 2 === 0 ? (["layers", "blurred"] as const) : (["blurred", "layers"] as const)) {
        const value = await host.session.executeAsync(
          `const done = arguments[0]; (async () => {${frameTimes(change, FRAMES, drawn === "blurred" ? BLURRED : "")}})().then(done, (error) => done(String(error)));`,
        );
        if (typeof value === "string") throw new Error(`the frames could not be timed: ${value}`);
        const key = `${change}|${drawn}`;
        runs.set(key, [...(runs.get(key) ?? []), median(readings.parse(value))]);
      }
      // The same frames in the static reference, on the markup as the page drew it.
      const reference = await runStaticPage(captured, frameTimes(change, FRAMES, ""), readings);
      const key = `${change}|static`;
      runs.set(key, [...(runs.get(key) ?? []), median(reference)]);
    }
  }
  const commits = new Map<string, number[]>();
  for (let round = 0; round < ROUNDS; round++) {
    for (const load of LOADS) {
      const value = await host.session.executeAsync(COMMIT_SCRIPT, [load, 30]);
      if (typeof value === "string") throw new Error(`the commits could not be timed: ${value}`);
      commits.set(load, [...(commits.get(load) ?? []), ...readings.parse(value)]);
    }
  }
  const of = (change: Change, drawn: string) => median(runs.get(`${change}|${drawn}`) ?? []);
  console.log(`repaint: frame interval while each frame changes one thing, median of ${ROUNDS} rounds of ${FRAMES} frames`);
  for (const change of CHANGES) {
    const layers = of(change, "layers");
    const blurred = of(change, "blurred");
    const still = of(change, "static");
    console.log(
      `repaint: ${change}: ${layers.toFixed(1)} ms with the shadow as drawn, ${blurred.toFixed(1)} ms with its 2 px blur: ${(layers / blurred).toFixed(2)}x; ` +
        `the same markup drawn statically ${still.toFixed(1)} ms: ${(layers / still).toFixed(2)}x`,
    );
  }
  for (const load of LOADS) {
    const times = commits.get(load) ?? [];
    console.log(
      `repaint: a strict database commit ${load === "nothing else" ? "with nothing else running" : load === "script" ? "with the script busy 20 ms in every 30" : "with one row redrawn every frame"}: ` +
        `median ${median(times).toFixed(1)} ms, 90th percentile ${percentile(times, 90).toFixed(1)} ms (${times.length} commits)`,
    );
  }
  console.log(`machine load ${loadavg()[0]!.toFixed(1)} on ${availableParallelism()} cores`);
} finally {
  await host.stop().catch(() => undefined);
  await server.close();
  rmSync(captured, { recursive: true, force: true });
}
