// Typing in the composer of an open chat, in the desktop host: the time from each key's event to
// the paint that shows it, against a bare `textarea` with the composer's look put in the
// composer's own place in the same window, the chat's history drawn around both, so the two differ
// only in what the page does with a key.
//
// Keys go through WebDriver as real key events, one at a time with a pause after each: ten
// letters, then ten Backspaces, in blocks that alternate between the composer and the bare field.
// A third set types into the composer with the history's rows taken out of the document: were the
// history laid out or painted again on every key, the composer would be faster without it.
//
// Run by `make bench` (inside the loopback namespace, with Xvfb and a session bus):
//   VEXO_HOST_BIN=build/host/vexo-chat npx tsx host/bench/composer_bench.mts [blocks]
import { availableParallelism, loadavg } from "node:os";
import { z } from "zod";
import { startDevServer } from "../../devserver/src/server";
import type { RunningHost } from "../../e2e/native/support/host";
import type { ElementRef } from "../../e2e/native/support/webdriver";
import { median, openChat, percentile, seedChat, signedInHost } from "./bench-chat";

const MESSAGES = 200;
const TITLE = "Набор текста";
const blocks = Math.max(1, Number(process.argv[2] ?? 6));
const TYPED = "приветмир!";
const BACKSPACE = "\uE003";
/** The pause after each key, so every key meets a page that has finished the last one. */
const PAUSE_MS = 120;

const samples = z.array(z.number());

type Field = "composer" | "bare" | "composer without history";

// Times each key from the moment its event reaches the page to the end of the frame that paints
// it: the callback of the next animation frame runs before that frame is painted, a task queued
// there runs after it. (The event's own time stamp is the window system's, in whole milliseconds
// and on a busy machine far earlier than the page ever sees the key, so it is not used.)
// Also timed: the page's own work on the key before any frame, from the key to the end of its
// input event, which the page's handlers (and any layout they force) run inside.
const LISTEN = `
window.__keyTimes = [];
window.__keyWork = [];
let keyAt = 0;
document.addEventListener("keydown", () => {
  const at = performance.now();
  keyAt = at;
  requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - at), 0));
}, true);
window.addEventListener("input", () => window.__keyWork.push(performance.now() - keyAt));
`;

// The bare field: a plain textarea with the composer's field's classes and rows, in the same row
// of the composer, the composer's own field taken out of the layout while it is there.
const BARE = `
const field = document.querySelector('textarea[aria-label="Текст сообщения"]');
const bare = document.createElement("textarea");
bare.rows = 1;
bare.className = field.className;
bare.dataset.bareField = "";
field.after(bare);
field.style.display = "none";
bare.focus();
return bare;
`;

const UNBARE = `
document.querySelector("[data-bare-field]").remove();
document.querySelector('textarea[aria-label="Текст сообщения"]').style.removeProperty("display");
`;

const HIDE_HISTORY = `for (const block of document.querySelectorAll('[role="log"] [data-block]')) block.style.display = "none";`;
const SHOW_HISTORY = `for (const block of document.querySelectorAll('[role="log"] [data-block]')) block.style.removeProperty("display");`;

interface Keys {
  /** From the key to the paint that shows it. */
  toPaint: number[];
  /** From the key to the end of its input event. */
  work: number[];
}

async function typeInto(host: RunningHost, element: ElementRef): Promise<Keys> {
  await host.session.execute("window.__keyTimes = []; window.__keyWork = [];");
  for (const key of [...TYPED, ...Array.from(TYPED, () => BACKSPACE)]) {
    await host.session.sendKeys(element, key);
    await new Promise((done) => setTimeout(done, PAUSE_MS));
  }
  const [toPaint, work] = z.tuple([samples, samples]).parse(await host.session.execute("return [window.__keyTimes, window.__keyWork];"));
  return { toPaint, work };
}

async function typeBlock(host: RunningHost, field: Field): Promise<Keys> {
  if (field === "bare") {
    const bare = (await host.session.execute(BARE)) as ElementRef;
    try {
      return await typeInto(host, bare);
    } finally {
      await host.session.execute(UNBARE);
    }
  }
  const composer = await host.session.findElement('textarea[aria-label="Текст сообщения"]');
  if (field === "composer") return typeInto(host, composer);
  await host.session.execute(HIDE_HISTORY);
  try {
    return await typeInto(host, composer);
  } finally {
    await host.session.execute(SHOW_HISTORY);
  }
}

const server = await startDevServer({ port: 0, testMode: true });
try {
  const seeded = await seedChat(server, MESSAGES, TITLE);
  const host = await signedInHost(server, seeded);
  try {
    await openChat(host, seeded);
    await new Promise((done) => setTimeout(done, 1000));
    await host.session.execute(LISTEN);
    const fields: Field[] = ["composer", "bare", "composer without history"];
    const times = Object.fromEntries(fields.map((field) => [field, { toPaint: [] as number[], work: [] as number[] }])) as Record<Field, Keys>;
    // One untimed block first: the composer's first keys also load what its buttons need.
    await typeBlock(host, "composer");
    for (let block = 0; block < blocks; block++) {
      for (const field of block % 2 ? [...fields].reverse() : fields) {
        const keys = await typeBlock(host, field);
        times[field].toPaint.push(...keys.toPaint);
        times[field].work.push(...keys.work);
      }
    }
    for (const field of fields) {
      const { toPaint, work } = times[field];
      console.log(
        `${field}: ${toPaint.length} keys, key to paint median ${median(toPaint).toFixed(1)} ms, 95th percentile ${percentile(toPaint, 95).toFixed(1)} ms, ` +
          `longest ${Math.max(...toPaint).toFixed(1)} ms; the page's work before the frame median ${median(work).toFixed(1)} ms, longest ${Math.max(...work).toFixed(1)} ms`,
      );
    }
    const ours = median(times.composer.toPaint);
    const bare = median(times.bare.toPaint);
    console.log(
      `a key in the composer, from its event to its paint: ${ours.toFixed(1)} ms against ${bare.toFixed(1)} ms for a bare textarea in the same place, ` +
        `${(ours / bare).toFixed(2)}x (goal at most 1.5x); the page's own work on a key ${median(times.composer.work).toFixed(1)} ms with the history drawn, ` +
        `${median(times["composer without history"].work).toFixed(1)} ms with its rows out of the document; load average ${loadavg()[0]!.toFixed(1)} on ${availableParallelism()} cores`,
    );
  } finally {
    await host.stop().catch(() => undefined);
  }
} finally {
  await server.close();
}
