#pragma once
// The page of the engine idle-memory benchmark: the live path of a busy open chat written with
// no framework, so that what the engine keeps after it can be set beside what the desktop
// window keeps after the same kind of traffic. Each message:
// - arrives as about 2 KB of JSON text and goes through the layers a live message meets
//   (socket frame, store, query cache, row props): parsed, mapped and dropped, about 0.5 MiB
//   of short-lived script allocation;
// - draws a row of 35 elements (divs, spans, an svg with a path, text) at the top of the list,
//   which keeps the newest 60 rows in the document and drops the older ones, as a virtual list
//   does;
// - leaves a record of about 1 KB (its id and text) in a Map, as a message cache does.
//
// The benchmark calls, in the main world:
//   runTraffic(count, perSecond)  resolves once the last message's row has been painted;
//                                 document.title counts the messages drawn
//   preload(mib)                  holds a live data set of about mib MiB for the whole run
//   heapFigures()                 the script heap's figures (from the benchmark's extension)
//   collectAndMeasure()           the figures, a forced full collection, the figures again
//   allocationPerMessage(n)       bytes of script heap n messages' short-lived work holds when
//                                 all of it is kept alive, per message
namespace vexo::bench {

inline constexpr char kEngineIdlePage[] = R"html(<!doctype html>
<html lang="ru"><meta charset="utf-8"><title>0</title>
<style>
  body { margin: 0; font: 14px sans-serif; }
  .list { display: flex; flex-direction: column; padding: 8px; }
  .row { display: flex; gap: 8px; padding: 4px 0; }
  .avatar svg { width: 32px; height: 32px; }
  .bubble { background: #eef; border-radius: 8px; padding: 6px 10px; max-width: 60ch; }
  .head, .footer { display: flex; gap: 6px; font-size: 12px; color: #555; }
  .reaction { display: inline-flex; gap: 2px; margin-right: 4px; }
  .status svg { width: 12px; height: 12px; }
</style>
<main class="list" id="list"></main>
<script>
"use strict";
const ROWS_KEPT = 60;
const SHORT_LIVED_ROUNDS = 52;
const SVG = "http://www.w3.org/2000/svg";
const list = document.getElementById("list");
const cache = new Map();
const words = "привет как дела сегодня встреча завтра в десять проект готов посмотри файл " +
  "отправил ссылку спасибо хорошо договорились созвонимся вечером";

// About 2 KB of the wire's JSON for message n; its text (about 1 KB) is new for every message.
function messageJson(n) {
  const text = (words + " " + n + " ").repeat(7).slice(0, 500);
  const readBy = Array.from({ length: 16 }, (_, i) => "user-" + ((n + i) % 97));
  return JSON.stringify({
    type: "message.new",
    chatId: "chat-" + (n % 3),
    message: {
      id: "m-" + n,
      senderId: "user-" + (n % 7),
      senderName: "Собеседник " + (n % 7),
      text,
      sentAt: 1700000000000 + n * 100,
      editedAt: null,
      entities: [{ kind: "bold", offset: 0, length: 6 }, { kind: "link", offset: 20, length: 12, url: "https://example.test/" + n }],
      reactions: [{ emoji: "👍", count: n % 5, mine: false }, { emoji: "🔥", count: 2, mine: true }, { emoji: "😂", count: 1, mine: false }],
      readBy,
      replyTo: { id: "m-" + (n - 1), preview: text.slice(0, 80) },
    },
    meta: { seq: n, pts: n * 2, server: "loopback", flags: ["live", "unread", "mention"] },
  });
}

// One layer's view of a message: a new object graph made from a fresh parse, thrown away after.
function mapped(json, round) {
  const wire = JSON.parse(json);
  const m = wire.message;
  return {
    key: m.id + ":" + round,
    chat: wire.chatId,
    author: { id: m.senderId, name: m.senderName, initials: m.senderName.slice(0, 2).toUpperCase() },
    words: m.text.split(" ").map((word, i) => ({ word, i, long: word.length > 6 })),
    entities: m.entities.map((e) => ({ ...e, end: e.offset + e.length })),
    reactions: m.reactions.map((r) => ({ ...r, label: r.emoji + " " + r.count })),
    readers: m.readBy.map((id) => ({ id, seen: true })),
    time: new Date(m.sentAt).toISOString().slice(11, 16),
    reply: { ...m.replyTo },
    meta: { ...wire.meta, flags: [...wire.meta.flags] },
  };
}

// The short-lived part of a message; `keep`, when given, holds everything it made.
function shortLivedWork(json, keep) {
  let last = null;
  for (let round = 0; round < SHORT_LIVED_ROUNDS; ++round) {
    last = mapped(json, round);
    if (keep) keep.push(last);
  }
  return last;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function icon(className, d) {
  const box = element("span", className);
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  const path = document.createElementNS(SVG, "path");
  path.setAttribute("d", d);
  svg.append(path);
  box.append(svg);
  return box;
}

// 35 elements.
function row(view) {
  const node = element("div", "row");
  node.dataset.id = view.key;
  node.append(icon("avatar", "M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20z"));
  const bubble = element("div", "bubble");
  const head = element("div", "head");
  head.append(element("span", "name", view.author.name), element("span", "initials", view.author.initials), element("span", "time", view.time));
  const text = element("div", "text");
  for (const w of view.words.slice(0, 8)) text.append(element("span", w.long ? "long" : "word", w.word + " "));
  const reactions = element("div", "reactions");
  for (const r of view.reactions) {
    const reaction = element("span", "reaction");
    reaction.append(element("span", "emoji", r.emoji), element("span", "count", String(r.count)));
    reactions.append(reaction);
  }
  const footer = element("div", "footer");
  footer.append(icon("status", "M2 12l5 5L22 4"), element("span", "seen", view.readers.length + " прочитали"),
    element("button", "menu", "⋯"));
  bubble.append(head, text, reactions, footer);
  node.append(bubble);
  return node;
}

function receive(n) {
  const json = messageJson(n);
  const view = shortLivedWork(json, null);
  const wire = JSON.parse(json);
  cache.set(wire.message.id, { id: wire.message.id, text: wire.message.text });
  list.prepend(row(view));
  while (list.childElementCount > ROWS_KEPT) list.lastElementChild.remove();
}

const frame = () => new Promise((done) => requestAnimationFrame(() => done()));

function runTraffic(count, perSecond) {
  return new Promise((done, fail) => {
    let n = 0;
    const timer = setInterval(() => {
      try {
        receive(n);
        n += 1;
        document.title = String(n);
        if (n < count) return;
        clearInterval(timer);
        frame().then(frame).then(() => done({ messages: n, rows: list.childElementCount, cached: cache.size }));
      } catch (error) {
        clearInterval(timer);
        fail(error);
      }
    }, 1000 / perSecond);
  });
}

// A live data set of about `mib` MiB held for the whole run, as a page's loaded history and
// caches are: the engine sizes the gap between its full collections by what is live.
const history = [];
function preload(mib) {
  for (let n = 0; n < mib * 1024; ++n) {
    const wire = JSON.parse(messageJson(-1 - n));
    history.push({ id: wire.message.id, text: (wire.message.text + wire.message.text).slice(0, 1000) });
  }
  return history.length;
}

function heapFigures() {
  const s = JSON.parse(engineHeapStatistics());
  return { size: s.heapSize, capacity: s.heapCapacity, extra: s.extraMemorySize, objects: s.objectCount };
}

function collectAndMeasure() {
  const before = heapFigures();
  engineCollectGarbage();
  return { before, after: heapFigures() };
}

function allocationPerMessage(count) {
  engineCollectGarbage();
  const base = heapFigures().size;
  let keep = [];
  for (let n = 0; n < count; ++n) {
    const json = messageJson(1000000 + n);
    keep.push(json);
    shortLivedWork(json, keep);
  }
  engineCollectGarbage();
  const held = heapFigures().size - base;
  keep = null;
  engineCollectGarbage();
  return held / count;
}
</script>
</html>
)html";

}  // namespace vexo::bench
