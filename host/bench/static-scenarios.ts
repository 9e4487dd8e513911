// What the static reference (static_page.cpp) does to a captured document, each the body of an
// async function run in it once it is painted. Each does with plain markup the work the page
// does with its own, and measures it the way the benchmarks measure the page.

/** Frame interval timing shared by the scenarios: `frame()` resolves at the next animation frame. */
const FRAMES = `
const frame = () => new Promise((done) => requestAnimationFrame(done));
`;

/** An open chat's composer holds the focus in the page, so the copy's field is focused too. */
const FOCUS = `
document.querySelector('textarea[aria-label="Текст сообщения"]')?.focus();
`;

/**
 * Opening a chat: the conversation as captured, its newest history block left empty and painted;
 * then the block's rows (rows.html) put in at once, and the time until the frame after the one
 * that shows them, as the conversation benchmark times the page from the click.
 */
export const OPEN_HISTORY = `${FRAMES}${FOCUS}
const rows = await (await fetch("/rows.html")).text();
const block = document.querySelector('[data-block="newest"]');
if (!block) throw new Error("the document has no history block");
await frame();
await frame();
const started = performance.now();
block.innerHTML = rows;
await frame();
await frame();
await frame();
return { openMs: performance.now() - started, rows: block.querySelectorAll("[data-message-row]").length };
`;

/**
 * Paging to the top of a long history: the conversation as captured with its first page drawn;
 * every frame the next older page's block (pages.json, in the order the page drew them) goes in
 * above the others and the list is scrolled to its top, as the benchmark scrolls the page. Blocks
 * that end up more than 1600 px from the view are emptied to a box of their height, as the
 * page's list keeps only the blocks near the view drawn, so the document holds what it holds.
 * It marks "start" before the paging, "end" 2 s after it and "settled" `settleMs` later, where
 * the benchmark reads the page's memory.
 */
export const pageHistory = (settleMs: number) => `${FRAMES}${FOCUS}
const mark = (name) => window.webkit.messageHandlers.mark.postMessage(name);
const wait = (ms) => new Promise((done) => setTimeout(done, ms));
const pages = await (await fetch("/pages.json")).json();
const list = document.querySelector('[role="log"]');
// The history's blocks stand in a box of their own inside the log, the oldest last.
const holder = list.querySelector('[data-block="newest"]').parentElement;
const MARGIN = 1600;
const frames = [];
const arrivals = [];
let blocks = holder.childElementCount;
let next = 0;
list.scrollTop = -list.scrollHeight;
await wait(1000);
mark("start");
let last = await frame();
const started = last;
for (;;) {
  const now = await frame();
  frames.push(now - last);
  last = now;
  if (holder.childElementCount !== blocks) {
    blocks = holder.childElementCount;
    arrivals.push(now);
  }
  if (next === pages.length) break;
  // Laid out since the last frame, so reading where the blocks stand forces no layout.
  const view = list.getBoundingClientRect();
  for (const block of list.querySelectorAll("[data-block]")) {
    if (block.childElementCount === 0) continue;
    const box = block.getBoundingClientRect();
    if (box.bottom < view.top - MARGIN || box.top > view.bottom + MARGIN) {
      block.replaceChildren();
      block.className = "shrink-0";
      block.style.height = box.height + "px";
    }
  }
  holder.insertAdjacentHTML("beforeend", pages[next++]);
  list.scrollTop = -list.scrollHeight;
}
const nodes = document.getElementsByTagName("*").length;
await wait(2000);
mark("end");
await wait(${settleMs});
mark("settled");
return { frames, arrivals: arrivals.map((at) => at - started), pagingMs: last - started, nodes };
`;

/**
 * Scrolling the chat list, from the top to the end, `step` pixels a frame, as the chat-list
 * benchmark scrolls the page's own list. The list as captured, and every one of its rows
 * (rows.json, by place) as the page draws them. With `windowed`, the static page draws only the
 * rows the page's list draws (those in view and eight beyond each edge, worked out the same way)
 * and puts in and takes out the same rows' markup as they come and go; without it, all 2,000
 * rows stand in the document from the start and nothing is put in or taken out.
 */
export const scrollList = (step: number, windowed: boolean) => `${FRAMES}
const rows = await (await fetch("/rows.json")).json();
const list = document.querySelector('[aria-label="Список чатов"]');
const scroller = document.querySelector('[data-part="scroller"]');
if (!list || !scroller) throw new Error("the document has no chat list");
const ROW = 72;
const OVERSCAN = 8;
const drawn = new Map();
const template = document.createElement("template");
const place = () => {
  const view = scroller.clientHeight;
  const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
  const from = scroller.scrollTop - listTop;
  const start = Math.max(0, Math.floor(from / ROW) - OVERSCAN);
  const end = Math.min(rows.length, Math.ceil((from + view) / ROW) + OVERSCAN);
  for (const [index, row] of drawn) {
    if (index >= start && index < end) continue;
    row.remove();
    drawn.delete(index);
  }
  for (let index = start; index < end; index++) {
    if (drawn.has(index)) continue;
    template.innerHTML = rows[index];
    const row = template.content.firstElementChild;
    list.append(row);
    drawn.set(index, row);
  }
};
scroller.scrollTop = 0;
if (${windowed}) place();
else list.innerHTML = rows.join("");
await frame();
await frame();
let last = await frame();
const times = [];
let most = 0;
while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
  scroller.scrollTop += ${step};
  if (${windowed}) place();
  most = Math.max(most, list.children.length);
  const now = await frame();
  times.push(now - last);
  last = now;
}
const sorted = [...times].sort((a, b) => a - b);
return {
  frames: times.length,
  longestMs: sorted[sorted.length - 1] ?? 0,
  medianMs: sorted[Math.floor(sorted.length / 2)] ?? 0,
  over50: times.filter((ms) => ms > 50).length,
  rows: rows.length,
  mostDrawn: most,
};
`;

/**
 * The send queue's drain: the chat as the page drew it once its queue had drained, and the queue's
 * texts that were still to send when the typing ended (`texts`, oldest first). Their rows are put
 * back as the page drew them while they waited: the bubble's state and its state icon pending,
 * a row id of the outbox's, and the hover actions' box held out of reach. Then, `perDraw` texts
 * every `everyMs`, as the page draws its lists at most ten times a second, each text's row takes
 * back what its acknowledgement changed in the page: the bubble's state, the icon's label and
 * state (its picture follows the state in the style sheet), the two times' datetime, the row's id
 * and the actions' box. Each draw also sets
 * the chat list's preview, as the page does; and with every 50th text the 50 oldest rows of the
 * newest block are drawn afresh, as the page draws a page cut off its newest block in a block of
 * its own. Texts whose rows the page had let go of are not in the document here either, and cost
 * nothing on both sides. It marks "start" and "end" (the frame after the last draw), where the
 * benchmark reads the web process's processor time.
 */
export const drainQueue = (texts: readonly string[], perDraw: number, everyMs: number) => `${FRAMES}${FOCUS}
const mark = (name) => window.webkit.messageHandlers.mark.postMessage(name);
const wait = (ms) => new Promise((done) => setTimeout(done, ms));
const texts = ${JSON.stringify(texts)};
const list = document.querySelector('[role="log"]');
const preview = [...document.querySelectorAll('[aria-label="Список чатов"] *')]
  .flatMap((element) => [...element.childNodes])
  .find((node) => node.nodeType === Node.TEXT_NODE && node.data.includes(texts[texts.length - 1]));
const before = preview ? preview.data.slice(0, preview.data.indexOf(texts[texts.length - 1])) : "";
const byText = new Map();
const wanted = new Set(texts);
for (const bubble of list.querySelectorAll("[data-bubble]")) {
  const text = bubble.querySelector("[data-text]")?.textContent;
  if (text && wanted.has(text)) byText.set(text, bubble);
}
const rows = [];
// Each drained row's entry, by its row element as it stands.
const entryOf = new Map();
for (const text of texts) {
  const bubble = byText.get(text);
  const icon = bubble?.querySelector('span[role="img"][data-status]');
  const row = bubble?.closest("[data-message-row]");
  if (!bubble || !icon || !row) {
    rows.push(null);
    continue;
  }
  const sent = { status: bubble.getAttribute("data-status"), label: icon.getAttribute("aria-label"), id: row.id };
  const times = [...bubble.querySelectorAll("time")];
  const datetime = times[0]?.getAttribute("datetime") ?? "";
  // The box of the hover actions, held out of reach while the message waits.
  const actions = [...row.children].find((child) => child.querySelector(":scope > [data-hover-action]")) ?? null;
  const entry = { text, bubble, icon, row, times, sent, datetime, actions, done: false };
  rows.push(entry);
  entryOf.set(row, entry);
  bubble.setAttribute("data-status", "pending");
  icon.setAttribute("aria-label", "отправляется");
  icon.setAttribute("data-status", "pending");
  // A waiting row carries the page's own clock for its time; the acknowledgement brings the server's.
  const stamp = Date.parse(datetime);
  if (Number.isFinite(stamp)) for (const time of times) time.setAttribute("datetime", new Date(stamp - 1).toISOString());
  row.id = "msg-" + crypto.randomUUID();
  if (actions) {
    actions.setAttribute("inert", "");
    actions.setAttribute("aria-hidden", "true");
    actions.classList.add("invisible");
  }
}
// The newest block's rows stand newest first. Every 50 texts its oldest page leaves it for a block
// of its own, two pages above the newest row: an empty box of the height those rows took, where
// they stood. The page cuts only messages the server holds, so never a row still to be changed.
const PAGE = 50;
let cuts = 0;
let owed = 0;
const newest = list.querySelector('[data-block="newest"]');
if (!newest) throw new Error("the document has no newest history block");
const cutOldest = () => {
  const boxes = [...newest.children];
  if (boxes.length <= PAGE) return false;
  const cut = boxes.slice(-PAGE);
  if (cut.some((box) => [...box.querySelectorAll("[data-message-row]")].some((row) => entryOf.get(row)?.done === false))) return false;
  const height = boxes[boxes.length - PAGE - 1].getBoundingClientRect().top - cut[cut.length - 1].getBoundingClientRect().top;
  for (const box of cut) box.remove();
  const block = document.createElement("div");
  block.className = "shrink-0";
  block.style.height = height + "px";
  block.dataset.block = "page:cut-" + performance.now();
  newest.after(block);
  cuts += 1;
  return true;
};
await frame();
await frame();
await wait(1000);
const frames = [];
let drawing = true;
let last = await frame();
const loop = (now) => {
  frames.push(now - last);
  last = now;
  if (drawing) requestAnimationFrame(loop);
};
requestAnimationFrame(loop);
mark("start");
const started = performance.now();
for (let from = 0, draw = 0; from < rows.length; from += ${perDraw}, draw++) {
  await wait(started + draw * ${everyMs} - performance.now());
  for (const entry of rows.slice(from, from + ${perDraw})) {
    if (!entry) continue;
    entry.done = true;
    entry.bubble.setAttribute("data-status", entry.sent.status);
    entry.icon.setAttribute("aria-label", entry.sent.label);
    entry.icon.setAttribute("data-status", entry.sent.status);
    for (const time of entry.times) time.setAttribute("datetime", entry.datetime);
    entry.row.id = entry.sent.id;
    if (entry.actions) {
      entry.actions.removeAttribute("inert");
      entry.actions.removeAttribute("aria-hidden");
      entry.actions.classList.remove("invisible");
    }
  }
  if (preview) preview.data = before + texts[Math.min(texts.length, from + ${perDraw}) - 1];
  for (let text = from + 1; text <= Math.min(texts.length, from + ${perDraw}); text++) {
    if (text % PAGE === 0) owed += 1;
  }
  // A cut its rows did not allow yet is made with a later draw.
  while (owed > 0 && cutOldest()) owed -= 1;
}
await frame();
await frame();
const drainMs = performance.now() - started;
mark("end");
drawing = false;
return { texts: texts.length, drawn: rows.filter(Boolean).length, preview: Boolean(preview), drainMs, frames, cuts };
`;
