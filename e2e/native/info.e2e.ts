// The chat information panel in the desktop window: beside the conversation on a wide window and
// as a sheet over it at 900 px, with what the development server holds about the chat.
import { resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { expectReference } from "../kit/support/reference-image";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";
import { until } from "./support/page-ui";
import { signInHost, steadyForShot } from "./support/signed-in-host";
import type { Session } from "./support/webdriver";

// After a deliberate change of the panel, run once with VEXO_UPDATE_REFERENCE=1 and commit the images.
const referenceDir = resolve(import.meta.dirname, "reference");
const artifactsDir = resolve(import.meta.dirname, "../.artifacts/native");

let server: DevServer;
let host: RunningHost | undefined;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
});

afterAll(async () => {
  await server?.close();
});

afterEach(async () => {
  await host?.stop();
  host = undefined;
});

async function click(session: Session, label: string): Promise<void> {
  await until(`the button "${label}"`, () =>
    session.execute(
      `const button = [...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === arguments[0] || b.textContent.trim() === arguments[0]);
       if (!button) return false;
       button.click();
       return true;`,
      [label],
    ),
  );
}

/** The panel's form once it stands at the window's right edge, `width` wide, with its members drawn. */
const panelInPlace = (session: Session, width: number) =>
  until(`the panel in place, ${width} px wide`, async () => {
    const found = (await session.execute(
      `const p = document.querySelector('[data-pane="info"]');
       const r = p?.getBoundingClientRect();
       if (!r || Math.round(r.right) !== innerWidth || Math.round(r.width) !== arguments[0] || !p.querySelector("[data-member]")) return null;
       return p.getAttribute("data-form");`,
      [width],
    )) as string | null;
    return found;
  });

describe("the information panel in the desktop window", () => {
  it("stands beside the conversation on a wide window and over it at 900 px", async () => {
    // Screenshots of a still page need compositing (see layout.e2e.ts): software GL here.
    host = await launchHost({ env: { VEXO_RENDERING: "gpu" } });
    await waitForBridge(host.session);
    const session = host.session;
    const anna = server.control.seedUser({ phone: "+79145400001", displayName: "Анна", username: "anna_panel" });
    const boris = server.control.seedUser({ phone: "+79145400002", displayName: "Борис", username: "boris_panel" });
    const vera = server.control.seedUser({ phone: "+79145400003", displayName: "Вера", username: "vera_panel" });
    const team = server.control.seedChat({
      type: "group",
      ownerId: anna.id,
      memberIds: [boris.id, vera.id],
      adminIds: [boris.id],
      title: "Команда",
      description: "Планы, встречи и заметки команды",
    }).id;
    await signInHost(session, server, anna.id);

    await session.setWindowRect({ width: 1100, height: 900 });
    // The chat's row also reads its preview and time, so it is found by its id.
    await until("the chat's row", () =>
      session.execute(`const row = document.querySelector('button[data-chat-id="' + arguments[0] + '"]'); row?.click(); return row !== null;`, [team]),
    );
    await click(session, "Информация");
    expect(await panelInPlace(session, 340)).toBe("column");
    await until("the empty media tab", () => session.execute(`return document.body.innerText.includes("Фото и видео появятся здесь");`));
    await steadyForShot(session);
    await expectReference(await session.screenshot(), referenceDir, "info-column", artifactsDir);

    await session.setWindowRect({ width: 900, height: 900 });
    expect(await panelInPlace(session, 360)).toBe("sheet");
    // The panel's body scrolled to its end first, so the click below has nothing to scroll and
    // the picture always shows the same part of the list.
    await session.execute(`for (const el of document.querySelectorAll('[data-pane="info"] *'))
      if (el.scrollHeight > el.clientHeight + 1 && getComputedStyle(el).overflowY !== "visible") el.scrollTop = el.scrollHeight;`);
    // The member menu opens on a pointer press, so this one is a real click.
    await session.click(await session.findElement('button[aria-label="Действия: Вера"]'));
    await until("the member menu", () => session.execute(`return document.querySelectorAll('[role="menuitem"]').length === 3;`));
    await steadyForShot(session);
    await expectReference(await session.screenshot(), referenceDir, "info-sheet", artifactsDir);
  }, 120_000);
});
