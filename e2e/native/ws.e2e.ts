// The native WebSocket bridge as the page sees it: ws_connect with a channel, ws_send and
// ws_close through the real host, against a loopback server; every event is checked as the
// exact compact JSON the page's channel was handed. A socket's writes and its close travel as
// the extension's messages, not as scheme requests, and without the extension through the
// scheme; either way in the order the page made them.
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, invoke, launchHost, waitForBridge } from "./support/host";
import { type WsPeer, installProbe, pageConnect, pageEvents, startWsPeer, waitForPageEvents } from "./support/ws-peer";

let host: RunningHost;
let peer: WsPeer;

beforeAll(async () => {
  peer = await startWsPeer();
  host = await launchHost();
  await waitForBridge(host.session);
  await installProbe(host.session);
});

afterAll(async () => {
  await host?.stop();
  await peer?.close();
});

const OPEN = '{"type":"open"}';

async function connect(path: string): Promise<number> {
  const answer = await pageConnect(host.session, peer.url(path));
  if (!answer.ok) throw new Error(`ws_connect failed: ${answer.error}`);
  expect(Number.isInteger(answer.value) && answer.value >= 1).toBe(true);
  return answer.value;
}

/** Room for an event that should not come. */
const settle = () => new Promise((done) => setTimeout(done, 200));

async function send(id: number, data: string) {
  return invoke(host.session, "ws_send", { id, data });
}

describe("a native socket seen from the page", () => {
  it("reports open, each echoed text and the server's close as compact JSON in order", async () => {
    const id = await connect("/echo");
    const text = 'привет "мир" \\ back\nslash\t\u0001 😀';
    expect(await send(id, text)).toEqual({ ok: true, value: null });
    expect(await send(id, "second")).toEqual({ ok: true, value: null });
    expect(await send(id, "please close")).toEqual({ ok: true, value: null });

    const events = await waitForPageEvents(host.session, id, 4);
    expect(events).toEqual([
      OPEN,
      `{"type":"message","data":${JSON.stringify(text)}}`,
      '{"type":"message","data":"second"}',
      '{"type":"closed","code":4401,"reason":"token expired"}',
    ]);
    // The entry stays until the page closes it; closing answers null and adds no event.
    expect(await invoke(host.session, "ws_close", { id })).toEqual({ ok: true, value: null });
    await settle();
    expect(await pageEvents(host.session, id)).toEqual(events);
  });

  it("writes queued texts before the close frame and then refuses further sends", async () => {
    const id = await connect("/record");
    const connection = peer.connections.at(-1)!;
    expect(await send(id, "one")).toEqual({ ok: true, value: null });
    expect(await send(id, "two")).toEqual({ ok: true, value: null });
    expect(await invoke(host.session, "ws_close", { id })).toEqual({ ok: true, value: null });
    expect(await send(id, "three")).toEqual({ ok: false, error: "socket is closed" });
    expect(await invoke(host.session, "ws_close", { id })).toEqual({ ok: true, value: null });

    await connection.closed;
    expect(connection.texts).toEqual(["one", "two"]);
    expect(connection.closeCode).toBe(1005); // a close frame without a status code
    // The server answered with an empty close frame of its own.
    expect(await waitForPageEvents(host.session, id, 2)).toEqual([OPEN, '{"type":"closed","code":1005,"reason":""}']);
  });

  it("reports a TCP connection that ends without a close frame as one error, then closed 1006", async () => {
    const id = await connect("/echo");
    expect(await send(id, "please drop")).toEqual({ ok: true, value: null });
    const events = await waitForPageEvents(host.session, id, 3);
    expect(events).toEqual([
      OPEN,
      '{"type":"error","message":"End of file"}',
      '{"type":"closed","code":1006,"reason":"connection lost"}',
    ]);
    expect(await invoke(host.session, "ws_close", { id })).toEqual({ ok: true, value: null });
    await settle();
    expect(await pageEvents(host.session, id)).toEqual(events);
  });

  it("answers the page's mistakes with the commands' own texts", async () => {
    expect(await send(4_000_000, "nobody")).toEqual({ ok: false, error: "socket is closed" });
    expect(await invoke(host.session, "ws_send", { id: 1 })).toEqual({
      ok: false,
      error: "invalid args `data` for command `ws_send`: command ws_send missing required key data",
    });
    expect(await pageConnect(host.session, peer.url("/echo").replace("ws:", "http:"))).toEqual({
      ok: false,
      error: "unsupported scheme http",
    });
  });
});

const BURST = 200;

/**
 * Opens a socket on /record and makes BURST writes and a close without waiting for any answer,
 * as the outbox does; answers the answers and how many of the calls went as scheme requests.
 */
async function burst(running: RunningHost, url: string) {
  await installProbe(running.session);
  const opened = await pageConnect(running.session, url);
  if (!opened.ok) throw new Error(`ws_connect failed: ${opened.error}`);
  return running.session.executeAsync(
    `const [id, count, done] = arguments;
     const original = window.fetch;
     let scheme = 0;
     window.fetch = (url, init) => {
       const command = decodeURIComponent(String(url).split("/").pop());
       if (command === "ws_send" || command === "ws_close") scheme += 1;
       return original(url, init);
     };
     const ipc = window.__VEXO_IPC__;
     const calls = Array.from({ length: count }, (_, i) => ipc.invoke("ws_send", { id, data: "№" + i + " " + "ж".repeat(i) }));
     calls.push(ipc.invoke("ws_close", { id }));
     Promise.allSettled(calls).then((settled) => {
       window.fetch = original;
       done({ answers: settled.map((s) => (s.status === "fulfilled" ? s.value : String(s.reason))), scheme });
     });`,
    [opened.value, BURST],
  ) as Promise<{ answers: unknown[]; scheme: number }>;
}

const burstTexts = Array.from({ length: BURST }, (_, i) => `№${i} ${"ж".repeat(i)}`);

describe("a burst of writes from the page", () => {
  it("reaches the server whole and in order, as the extension's messages and none through the scheme", async () => {
    const { answers, scheme } = await burst(host, peer.url("/record"));
    expect(answers).toEqual(Array(BURST + 1).fill(null));
    expect(scheme).toBe(0);
    const connection = peer.connections.at(-1)!;
    await connection.closed;
    expect(connection.texts).toEqual(burstTexts);
  });

  it("reaches the server whole and in order through the scheme when the extension is missing", async () => {
    // A copy of the program in a folder of its own finds no extension beside it.
    const folder = mkdtempSync(join(tmpdir(), "vexo-ws-no-extension-"));
    const binary = join(folder, "vexo-chat");
    copyFileSync(hostBinary(), binary);
    const bare = await launchHost({ binary });
    try {
      await waitForBridge(bare.session);
      await bare.session.setScriptTimeout(30_000);
      const { answers, scheme } = await burst(bare, peer.url("/record"));
      expect(answers).toEqual(Array(BURST + 1).fill(null));
      expect(scheme).toBe(BURST + 1);
      const connection = peer.connections.at(-1)!;
      await connection.closed;
      expect(connection.texts).toEqual(burstTexts);
    } finally {
      await bare.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  });
});
