// A conversation in the desktop host: the page signed in against the development server opens
// a chat with history from the chat list and receives the other user's reply. Screenshots of
// both themes are kept as references (e2e/native/reference); after a deliberate change of the
// screen, run once with VEXO_UPDATE_REFERENCE=1 and commit the new images.
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { expectReference } from "../kit/support/reference-image";
import { openChatFromList, rowShown, setTheme, signInHostPage, until } from "./support/conversation";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";

const referenceDir = resolve(import.meta.dirname, "reference");
/** The list's top padding and the paging sentinel, its padding all of it: 8 + 8 px. */
const ABOVE_OLDEST_PX = 16;
const artifactsDir = resolve(import.meta.dirname, "../.artifacts/native");

let server: DevServer;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
});

afterAll(async () => {
  await server?.close();
});

let serial = 0;
/** A group with two days of history from both, and the chat's newest message. */
function history() {
  serial += 1;
  const user = (n: number, displayName: string) =>
    server.control.seedUser({ phone: `+7915${String(1_000_000 + serial * 10 + n)}`, displayName, username: `native_${serial}_${n}` });
  const anna = user(1, "Анна");
  const boris = user(2, "Борис");
  const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Планёрка" }).id;
  const day = (daysAgo: number, time: string) => {
    const d = new Date();
    d.setUTCDate(d.getUTCDate() - daysAgo);
    return `${d.toISOString().slice(0, 10)}T${time}:00.000Z`;
  };
  const say = (from: string, body: string, createdAt: string) => server.control.seedMessage({ doriId: chat, senderId: from, body, createdAt }).id;
  for (let i = 0; i < 40; i++) say(i % 3 === 0 ? anna.id : boris.id, `Старое сообщение №${i + 1}`, day(1, `10:${String(i).padStart(2, "0")}`));
  say(boris.id, "Вчерашний итог: всё по плану 👍", day(1, "18:40"));
  const question = say(anna.id, "Доброе утро! Успеваем к обеду?", day(0, "09:15"));
  return { anna, boris, chat, question };
}

async function reply(from: string, doriId: string, replyToId: string, body: string): Promise<string> {
  const token = server.control.signIn(from).tokens.accessToken;
  const response = await fetch(`${server.url}/v1/chats/${doriId}/messages`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ clientMsgId: crypto.randomUUID(), body, replyToId }),
  });
  expect(response.status).toBe(201);
  return ((await response.json()) as { id: string }).id;
}

/** The history, then the reply arriving at the bottom, drawn. */
async function receivesReply(host: RunningHost, name: string, chat: ReturnType<typeof history>) {
  await rowShown(host.session, chat.question);
  const answer = await reply(chat.boris.id, chat.chat, chat.question, "Да, успеваем — начну в 11:00");
  await rowShown(host.session, answer);
  // The new row rises into place; it is measured where it comes to rest.
  await host.session.executeAsync(
    `const done = arguments[0];
     const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
     Promise.all(finite.map((a) => a.finished)).then(() => done(null));`,
  );
  const shown = await host.session.execute(
    `const row = document.getElementById('msg-' + arguments[0]);
     const list = document.querySelector('[role="log"]');
     const r = row.getBoundingClientRect(), l = list.getBoundingClientRect();
     return { text: row.textContent, inView: r.top >= l.top && r.bottom <= l.bottom + 1, offset: list.scrollTop,
              pills: [...list.querySelectorAll("span")].map((s) => s.textContent).filter((t) => t === "Сегодня" || t === "Вчера"),
              font: getComputedStyle(row.querySelector("[data-selectable]")).fontFamily,
              inter: document.fonts.check("15px 'Inter Variable'") };`,
    [answer],
  );
  expect(shown).toMatchObject({ inView: true, offset: 0, pills: ["Сегодня", "Вчера"], inter: true });
  expect((shown as { text: string }).text).toContain("Доброе утро! Успеваем к обеду?");
  expect((shown as { text: string }).text).toContain("Да, успеваем — начну в 11:00");
  expect((shown as { font: string }).font).toContain("Inter Variable");
  // Avatar colours follow random ids; one fixed colour keeps the images comparable. The reply
  // and the list's row carry the wall-clock time it arrived, and the composer's caret blinks.
  await host.session.execute(
    `const style = document.createElement("style");
     style.textContent = 'span[style*="linear-gradient"] { background: #8c88a0 !important; } time, [data-part="time"] { visibility: hidden } textarea { caret-color: transparent }';
     document.head.append(style);`,
  );
  for (const theme of ["light", "dark"] as const) {
    await setTheme(host.session, theme);
    await expectReference(await host.session.screenshot(), referenceDir, `${name}-${theme}`, artifactsDir);
  }
}

describe("the conversation in the desktop host", () => {
  let host: RunningHost;

  beforeAll(async () => {
    host = await launchHost();
    await waitForBridge(host.session);
  });

  afterAll(async () => {
    await host?.stop();
  });

  it("opens a chat with history from the list and shows the other user's reply as it arrives", async () => {
    const chat = history();
    await signInHostPage(host, server, server.control.signIn(chat.anna.id).tokens.refreshToken);
    await until(
      host.session,
      `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Планёрка"));
       b?.click();
       return !!b;`,
    );
    await until(host.session, `return document.querySelector('section[aria-label="Планёрка"] [role="log"]') !== null;`);
    await receivesReply(host, "conversation-host", chat);
  });

  // Each row's box reaches past its bubble for the shadow, over its neighbours: that reach must
  // neither lengthen what scrolls nor take the pointer from the bubble beneath it.
  it("scrolls no further than the history and gives every bubble the pointer over all of it", async () => {
    serial += 1;
    const anna = server.control.seedUser({ phone: `+7915${String(2_000_000 + serial)}`, displayName: "Анна", username: `rows_${serial}_a` });
    const boris = server.control.seedUser({ phone: `+7915${String(3_000_000 + serial)}`, displayName: "Борис", username: `rows_${serial}_b` });
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Коротко" }).id;
    const ids = Array.from({ length: 30 }, (_, i) =>
      server.control.seedMessage({ doriId: chat, senderId: i % 2 === 0 ? anna.id : boris.id, body: `Сообщение ${i + 1}` }).id,
    );
    await signInHostPage(host, server, server.control.signIn(anna.id).tokens.refreshToken);
    await openChatFromList(host.session, "Коротко");
    await rowShown(host.session, ids.at(-1)!);
    // Past the newest message there is nothing to scroll to.
    const belowNewest = await host.session.execute(
      `const list = document.querySelector('[role="log"]');
       list.scrollTop = 1e6;
       const past = list.scrollTop;
       list.scrollTop = 0;
       return past;`,
    );
    expect(belowNewest).toBe(0);
    // To the top, again once the rows that came into sight there have been laid out.
    await host.session.executeAsync(
      `const done = arguments[0];
       const list = document.querySelector('[role="log"]');
       const frames = (n) => new Promise((next) => (n === 0 ? next() : requestAnimationFrame(() => frames(n - 1).then(next))));
       (async () => {
         for (let i = 0; i < 3; i++) {
           list.scrollTop = -list.scrollHeight;
           await frames(3);
         }
         done(null);
       })();`,
    );
    const seen = await host.session.execute(
      `const list = document.querySelector('[role="log"]');
       const l = list.getBoundingClientRect();
       // The oldest row's first part: the day's label over its bubble.
       const oldest = document.getElementById('msg-' + arguments[0][0]).parentElement.firstElementChild.getBoundingClientRect();
       const bubbles = arguments[0]
         .map((id) => document.getElementById('msg-' + id)?.querySelector('[data-bubble]'))
         .filter((b) => b && b.getBoundingClientRect().top >= l.top && b.getBoundingClientRect().bottom <= l.bottom);
       const hit = (bubble, x, y) => bubble.contains(document.elementFromPoint(x, y));
       return {
         // Above the oldest message: the list's own padding and the place where older pages load.
         aboveOldest: Math.round(oldest.top - l.top),
         checked: bubbles.length > 5,
         missed: bubbles.flatMap((bubble) => {
           const r = bubble.getBoundingClientRect();
           const x = (r.left + r.right) / 2;
           return [[r.top + 2, "top"], [(r.top + r.bottom) / 2, "middle"], [r.bottom - 2, "bottom"]]
             .filter(([y]) => !hit(bubble, x, y))
             .map(([, where]) => bubble.textContent + ": " + where);
         }),
       };`,
      [ids],
    );
    expect(seen).toMatchObject({ checked: true, missed: [] });
    expect(Math.abs((seen as { aboveOldest: number }).aboveOldest - ABOVE_OLDEST_PX)).toBeLessThanOrEqual(1);
  });

  // Found by the chat list's search ten pages back: the jump loads those pages by itself, and
  // its smooth scroll can be given up while rows out of sight take their real heights; the
  // message must still end in view, with nothing said about it.
  it("brings a message found ten pages back into view when the search hit is clicked", { timeout: 120_000 }, async () => {
    serial += 1;
    const anna = server.control.seedUser({ phone: `+7915${String(4_000_000 + serial)}`, displayName: "Анна", username: `jump_${serial}_a` });
    const boris = server.control.seedUser({ phone: `+7915${String(5_000_000 + serial)}`, displayName: "Борис", username: `jump_${serial}_b` });
    const chat = server.control.seedChat({ type: "group", ownerId: anna.id, memberIds: [boris.id], title: "Давнее" }).id;
    const ids = server.control.seedHistory(chat, [boris.id, anna.id], 10 * 50, (i) => (i === 5 ? "Тот самый договор" : `Сообщение ${i + 1}`));
    const target = ids[5]!;
    await signInHostPage(host, server, server.control.signIn(anna.id).tokens.refreshToken);
    await openChatFromList(host.session, "Давнее");
    await rowShown(host.session, ids.at(-1)!);
    await host.session.sendKeys(await host.session.findElement('input[aria-label="Поиск по чатам"]'), "договор");
    await until(host.session, "return document.querySelector('button[data-hit=\"' + arguments[0] + '\"]') !== null;", [target]);
    await host.session.click(await host.session.findElement(`button[data-hit="${target}"]`));
    await rowShown(host.session, target, 60_000);
    await until(
      host.session,
      `const list = document.querySelector('[role="log"]').getBoundingClientRect();
       const r = document.getElementById('msg-' + arguments[0])?.getBoundingClientRect();
       return r !== undefined && r.top >= list.top && r.bottom <= list.bottom;`,
      [target],
    );
    // Where toasts show: a jump that gives up says "Сообщение не найдено в истории" there.
    expect(await host.session.execute(`return document.querySelector('div.fixed[aria-live="polite"]').textContent;`)).toBe("");
  });
});
