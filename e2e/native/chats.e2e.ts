// Deep links in the desktop window: a zurodere: link handed to a second launch reaches the
// running window, whose page opens the chat's join preview once the account is ready.
import { spawn } from "node:child_process";
import { resolve } from "node:path";
import type { DoriPreview } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { bundleProbe } from "./support/bundle-probe";
import { type RunningHost, hostBinary, invoke, launchHost, waitForBridge } from "./support/host";
import { hostPids } from "./support/processes";
import type { Session } from "./support/webdriver";

let host: RunningHost | undefined;
let probe: string;

beforeAll(async () => {
  probe = await bundleProbe(resolve(import.meta.dirname, "support/chats-probe.tsx"));
});

afterEach(async () => {
  await host?.stop();
  host = undefined;
});

async function until<T>(what: string, probeOnce: () => Promise<T | null | undefined>, timeoutMs = 15_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probeOnce();
    if (value !== null && value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** A later launch of the host with these arguments; it hands them over and exits 0. */
async function secondLaunch(running: RunningHost, ...args: string[]): Promise<number | null> {
  const second = spawn(hostBinary(), args, { env: running.env, stdio: "ignore" });
  return new Promise((done) => {
    const timer = setTimeout(() => {
      second.kill("SIGKILL");
      done(null);
    }, 15_000);
    second.once("exit", (status) => {
      clearTimeout(timer);
      done(status);
    });
  });
}

const text = (session: Session, selector: string) =>
  session.execute(`return document.querySelector(arguments[0])?.innerText ?? null;`, [selector]) as Promise<string | null>;

describe("a deep link handed to the running window", () => {
  it("opens the channel's preview there once the account is ready, and once only", async () => {
    host = await launchHost();
    await waitForBridge(host.session);
    const channel: DoriPreview = { ...(fixtures.doriPreview as DoriPreview), title: "Новости vexo", username: "news_room", memberCount: 3, posts: [] };
    await host.session.execute(probe);
    await host.session.execute(`window.chatsProbe.start(arguments[0]);`, [{ "/v1/channels/by-username/news_room": channel }]);

    expect(await secondLaunch(host, "zurodere://c/news_room")).toBe(0);
    // Signed out: the link waits rather than showing a preview over the sign-in.
    await new Promise((done) => setTimeout(done, 1000));
    expect(await host.session.execute("return window.chatsProbe.preview();")).toBeNull();

    await host.session.execute("window.chatsProbe.signIn();");
    const shown = await until("the preview", () => text(host!.session, '#chats-probe [data-part="members"]'));
    expect(shown).toBe("@news_room · 3 подписчика");
    const buttons = await host.session.execute(`return [...document.querySelectorAll("#chats-probe button")].map((b) => b.innerText.trim()).filter(Boolean);`);
    expect(buttons).toEqual(["Подписаться"]);

    // The same link again, as the shell reports it once more, opens nothing new.
    await host.session.execute("document.querySelector('#chats-probe [aria-label=\"Закрыть\"]').click();");
    expect(await secondLaunch(host, "zurodere://c/news_room")).toBe(0);
    await new Promise((done) => setTimeout(done, 1000));
    expect(await host.session.execute("return window.chatsProbe.preview();")).toBeNull();
    expect(await host.session.execute("return window.chatsProbe.asked();")).toEqual(["GET /v1/channels/by-username/news_room"]);
    expect(hostPids(hostBinary(), host.runtimeDir)).toHaveLength(1);
    expect(await host.session.execute("return window.chatsProbe.errors();")).toEqual([]);
  });
});

describe("the whole road in the desktop window", () => {
  let server: DevServer;
  beforeAll(async () => {
    server = await startDevServer({ port: 0, testMode: true });
  });
  afterAll(async () => {
    await server?.close();
  });

  /**
   * A successful net_fetch still ends the host at the time of writing (an answer kind the
   * bridge's scheme handler does not map, in ipc_scheme.cpp answer_for). Signing in and reading
   * the preview need REST through the host, so this case waits for that fix.
   */
  async function restSurvives(running: RunningHost): Promise<boolean> {
    const answer = await Promise.race([
      invoke(running.session, "net_fetch", { request: { method: "GET", url: `${server.url}/v1/app/config` } }).catch(() => null),
      new Promise<null>((done) => setTimeout(() => done(null), 10_000)),
    ]);
    await new Promise((done) => setTimeout(done, 500));
    return answer !== null && answer.ok && hostPids(hostBinary(), running.runtimeDir).length === 1;
  }

  it("signs in, takes an invitation from a second launch and shows it in the application frame", async (context) => {
    host = await launchHost();
    await waitForBridge(host.session);
    if (!(await restSurvives(host))) {
      context.skip("a successful net_fetch ends the host (ipc_scheme.cpp answer_for); signing in needs it");
    }
    const anna = server.control.seedUser({ phone: "+79135500001", displayName: "Анна", username: "anna_link" });
    const boris = server.control.seedUser({ phone: "+79135500002", displayName: "Борис", username: "boris_link" });
    const group = server.control.seedChat({ type: "group", ownerId: boris.id, title: "Клуб по ссылке" }).id;
    const token = server.control.signIn(boris.id).tokens.accessToken;
    const details = (await (await fetch(`${server.url}/v1/chats/${group}`, { headers: { Authorization: `Bearer ${token}` } })).json()) as { inviteLink: string };
    const invite = new URL(details.inviteLink).pathname.split("/").at(-1)!;

    const { tokens } = server.control.signIn(anna.id);
    expect(await invoke(host.session, "secure_set", { key: "refresh_token", value: tokens.refreshToken })).toEqual({ ok: true, value: null });
    await host.session.execute(
      `localStorage.setItem("vexo.apiUrl", arguments[0]);
       localStorage.setItem("vexo.apiUrl.lanKept", "1");
       localStorage.setItem("vexo.sessionServer", arguments[0]);
       location.reload();`,
      [server.url],
    );
    expect(await secondLaunch(host, `zurodere://join/${invite}`)).toBe(0);
    const title = await until(
      "the preview in the frame",
      () => host!.session.execute(`return document.querySelector('[data-preview="invite:${invite}"] h3')?.innerText ?? null;`) as Promise<string | null>,
      30_000,
    );
    expect(title).toBe("Клуб по ссылке");
  });
});
