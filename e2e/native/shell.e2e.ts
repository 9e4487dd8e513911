// The real desktop host under Xvfb, driven through WebKitWebDriver on its embedded page.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type RunningHost,
  collectDeepLinks,
  hostBinary,
  invoke,
  launchAgain,
  launchHost,
  receivedDeepLinks,
  waitForBridge,
} from "./support/host";

let host: RunningHost;

beforeAll(async () => {
  host = await launchHost();
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
});

async function pageFetch(path: string): Promise<{ status: number; csp: string | null; type: string | null; text: string }> {
  const answer = await host.session.executeAsync(
    `const [path, done] = arguments;
     fetch(path).then((r) => r.text().then((text) => done({ status: r.status,
       csp: r.headers.get("content-security-policy"), type: r.headers.get("content-type"), text })),
       (e) => done({ status: 0, csp: null, type: null, text: String(e) }));`,
    [path],
  );
  return answer as { status: number; csp: string | null; type: string | null; text: string };
}

// Reads the launch key the way any script of the page could: from the bridge's own request.
async function capturedKey(): Promise<string> {
  const key = await host.session.executeAsync(`const done = arguments[0];
    const original = window.fetch;
    window.fetch = (url, init) => { window.fetch = original; done(init.headers["x-vexo-key"]); return original(url, init); };
    window.__VEXO_IPC__.invoke("plugin:app|name");`);
  expect(typeof key).toBe("string");
  return key as string;
}

describe("the window and the bridge", () => {
  it("opens the window main on the embedded page", async () => {
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
    expect(await invoke(host.session, "plugin:window|title")).toEqual({ ok: true, value: "vexo chat" });
    expect(await invoke(host.session, "plugin:window|inner_size")).toEqual({
      ok: true,
      value: { width: 1240, height: 820 },
    });
    expect(await invoke(host.session, "plugin:window|get_all_windows")).toEqual({ ok: true, value: ["main"] });
  });

  it("answers the shell's app and os queries", async () => {
    expect(await invoke(host.session, "plugin:app|name")).toEqual({ ok: true, value: "vexo chat" });
    expect(await invoke(host.session, "plugin:app|version")).toEqual({ ok: true, value: "0.3.0" });
    expect(await invoke(host.session, "plugin:os|platform")).toEqual({ ok: true, value: "linux" });
    const os = await host.session.execute("return window.__VEXO_IPC__.os;");
    expect(os).toMatchObject({ platform: "linux", family: "unix" });
    const version = await invoke(host.session, "plugin:os|version");
    expect(version).toEqual({ ok: true, value: (os as { version: string }).version });
  });

  it("carries raw-byte arguments, and names the command whose JSON key they cannot fill", async () => {
    const answer = await host.session.executeAsync(`const done = arguments[0];
      window.__VEXO_IPC__.invoke("plugin:event|emit", new Uint8Array([1, 2, 3]), { headers: { "x-test": "1" } })
        .then((v) => done("resolved " + JSON.stringify(v)), (e) => done(String(e)));`);
    expect(answer).toBe(
      "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit expected a value for key event but the IPC call used a bytes payload",
    );
  });

  it("delivers shell events to listeners in order, and not after unlisten", async () => {
    const received = await host.session.executeAsync(`const done = arguments[0];
      const seen = [];
      window.__VEXO_IPC__.listen("test/order", (event) => seen.push(event.payload)).then(async (unlisten) => {
        for (let i = 0; i < 20; i++) window.__VEXO_IPC__.emit("test/order", i);
        await window.__VEXO_IPC__.emit("test/order", "last");
        await new Promise((r) => setTimeout(r, 200));
        await unlisten();
        await window.__VEXO_IPC__.emit("test/order", "after");
        await new Promise((r) => setTimeout(r, 200));
        done(seen);
      });`);
    expect(received).toEqual([...Array.from({ length: 20 }, (_, i) => i), "last"]);
  });
});

describe("the application's commands", () => {
  it("answers an unknown command with its exact text", async () => {
    expect(await invoke(host.session, "x")).toEqual({ ok: false, error: "Command x not found" });
    expect(await invoke(host.session, "push_supportedX")).toEqual({
      ok: false,
      error: "Command push_supportedX not found",
    });
  });

  it("answers net_fetch with the answer's status, headers and body, member order kept", async () => {
    const server = createServer((_, res) => res.writeHead(201, { "content-type": "application/json", "x-probe": "1" }).end('{"b":1,"a":2}'));
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address() as AddressInfo;
    try {
      const answer = await invoke(host.session, "net_fetch", { request: { method: "GET", url: `http://127.0.0.1:${port}/probe` } });
      expect(answer.ok).toBe(true);
      const value = (answer as { value: { status: number; headers: Record<string, string>; body: string } }).value;
      expect([value.status, value.headers["x-probe"], value.body]).toEqual([201, "1", '{"b":1,"a":2}']);
    } finally {
      server.close();
    }
  });

  it("reports push as unsupported and checks push_token's configuration", async (context) => {
    const supported = await invoke(host.session, "push_supported");
    if (!supported.ok && supported.error === "Command push_supported not found") context.skip();
    expect(supported).toEqual({ ok: true, value: false });
    expect(
      await invoke(host.session, "push_token", { config: { projectId: "p", applicationId: "a", apiKey: "k" } }),
    ).toEqual({ ok: false, error: "invalid args `config` for command `push_token`: missing field `senderId`" });
  });
});

describe("the grant", () => {
  it.each([
    "plugin:os|hostname",
    "plugin:process|exit",
    "plugin:app|exit",
    "plugin:window|close",
    "plugin:window|set_size",
    "plugin:window|create",
    "plugin:opener|open_path",
    "plugin:deep-link|register",
    "plugin:nosuch|thing",
    "plugin:window",
  ])("refuses %s", async (command) => {
    expect(await invoke(host.session, command)).toEqual({
      ok: false,
      error: `Command ${command} not allowed by ACL`,
    });
  });

  it.each(["file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "not a url"])(
    "keeps open_url to its scope: %s",
    async (url) => {
      expect(await invoke(host.session, "plugin:opener|open_url", { url })).toEqual({
        ok: false,
        error: `the opener may not open this url: ${url}`,
      });
    },
  );

  it("answers granted read-only window queries", async () => {
    expect(await invoke(host.session, "plugin:window|is_maximized")).toEqual({ ok: true, value: false });
    expect(await invoke(host.session, "plugin:window|scale_factor")).toEqual({ ok: true, value: 1 });
  });
});

describe("callers the host refuses", () => {
  it.each([
    ["no key", {}],
    ["a wrong key", { "x-vexo-key": "00000000000000000000000000000000" }],
  ])("refuses a call with %s", async (_, headers) => {
    const answer = await host.session.executeAsync(
      `const [headers, done] = arguments;
       fetch("ipc://localhost/plugin%3Aapp%7Cname", { method: "POST", body: "{}", headers })
         .then((r) => r.text().then((t) => done([r.status, t])), (e) => done(String(e)));`,
      [headers],
    );
    expect(answer).toEqual([403, "IPC call refused: missing or invalid key"]);
  });

  it("gives a document of another origin nothing, even with the right key", async () => {
    const key = await capturedKey();
    await host.session.execute(`window.__foreign = [];
      window.__VEXO_IPC__.listen("test/foreign", (e) => window.__foreign.push(e.payload)).then(() => { window.__listening = true; });
      const frame = document.createElement("iframe");
      frame.id = "foreign"; frame.sandbox = "allow-scripts"; frame.src = "/index.html";
      document.body.appendChild(frame);`);
    await new Promise((done) => setTimeout(done, 1000));

    const post = `const [key, payload, done] = arguments;
      fetch("ipc://localhost/plugin%3Aevent%7Cemit", { method: "POST",
        headers: { "x-vexo-key": key, "x-vexo-page": "p", "content-type": "application/json" },
        body: JSON.stringify({ event: "test/foreign", payload }) })
        .then((r) => done("status " + r.status), (e) => done("failed"));`;
    await host.session.switchToFrame(await host.session.findElement("#foreign"));
    expect(await host.session.execute("return String(window.origin);")).toBe("null");
    await host.session.executeAsync(post, [key, "from the frame"]);
    await host.session.switchToFrame(null);
    // The same request from the app's own document does arrive: the key was right.
    expect(await host.session.executeAsync(post, [key, "from the page"])).toBe("status 200");
    await new Promise((done) => setTimeout(done, 300));
    expect(await host.session.execute("return window.__foreign;")).toEqual(["from the page"]);
  });
});

describe("the asset protocol", () => {
  it("sends the security policy with the page document only", async () => {
    const page = await pageFetch("/index.html");
    expect(page.status).toBe(200);
    expect(page.type).toBe("text/html; charset=utf-8");
    expect(page.csp).toMatch(/^connect-src 'self' ipc: ipc:\/\/localhost https: wss:; default-src 'self';/);
    expect(page.csp).toMatch(/script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+;/);
    expect(page.csp).toContain("style-src 'self' 'unsafe-inline'");
    expect(page.csp).not.toContain("nonce");

    const script = await host.session.execute(
      "return new URL(document.querySelector('script[type=module]').src).pathname;",
    );
    const entry = await pageFetch(String(script));
    expect(entry.status).toBe(200);
    expect(entry.type).toBe("text/javascript; charset=utf-8");
    expect(entry.csp).toBeNull();
  });

  it.each(["/", "/c/some-channel", "/assets/missing-1234abcd.js", "/join/token?x=1"])(
    "answers %s with the page document",
    async (path) => {
      const document = await pageFetch("/index.html");
      const answer = await pageFetch(path);
      expect(answer.status).toBe(200);
      expect(answer.text).toBe(document.text);
      expect(answer.csp).toBe(document.csp);
    },
  );
});

describe("the page's security policy in the engine", () => {
  it("refuses inline scripts and http fetches elsewhere, and allows WebAssembly, blob images and blob media", async () => {
    const results = await host.session.executeAsync(`const done = arguments[0];
      const results = {};
      const inline = document.createElement("script");
      inline.textContent = "window.__inlineRan = true;";
      document.head.appendChild(inline);
      results.inlineRan = window.__inlineRan === true;
      const wasm = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
      const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>'], { type: "image/svg+xml" });
      const wav = (() => { const b = new ArrayBuffer(44 + 800); const v = new DataView(b);
        const w = (o, s) => [...s].forEach((c, i) => v.setUint8(o + i, c.charCodeAt(0)));
        w(0, "RIFF"); v.setUint32(4, 36 + 800, true); w(8, "WAVE"); w(12, "fmt "); v.setUint32(16, 16, true);
        v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, 8000, true); v.setUint32(28, 8000, true);
        v.setUint16(32, 1, true); v.setUint16(34, 8, true); w(36, "data"); v.setUint32(40, 800, true);
        return new Blob([b], { type: "audio/wav" }); })();
      Promise.all([
        WebAssembly.compile(wasm).then(() => true, () => false),
        new Promise((r) => { const img = new Image(); img.onload = () => r(true); img.onerror = () => r(false); img.src = URL.createObjectURL(svg); }),
        new Promise((r) => { const a = new Audio(); a.onloadedmetadata = () => r(true); a.onerror = () => r(false); a.src = URL.createObjectURL(wav); }),
        fetch("http://127.0.0.1:9/").then(() => "loaded", (e) => "refused"),
      ]).then(([wasmCompiled, blobImage, blobAudio, httpFetch]) =>
        done({ ...results, wasmCompiled, blobImage, blobAudio, httpFetch }));`);
    expect(results).toEqual({
      inlineRan: false,
      wasmCompiled: true,
      blobImage: true,
      blobAudio: true,
      httpFetch: "refused",
    });
  });

  it("keeps the main frame on the app origin", async () => {
    await host.session.execute("window.__stayed = 1; location.href = 'http://127.0.0.1:9/elsewhere';");
    await new Promise((done) => setTimeout(done, 500));
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
    expect(await host.session.execute("return window.__stayed;")).toBe(1);
  });
});

describe("media capture", () => {
  it.each([
    ["microphone", { audio: true }, ["audio"]],
    ["camera", { video: true }, ["video"]],
    ["both", { audio: true, video: true }, ["audio", "video"]],
  ])("grants the %s without a prompt", async (_, constraints, kinds) => {
    const answer = await host.session.executeAsync(
      `const [constraints, done] = arguments;
       navigator.mediaDevices.getUserMedia(constraints).then(
         (stream) => { const kinds = stream.getTracks().map((t) => t.kind).sort(); stream.getTracks().forEach((t) => t.stop()); done(kinds); },
         (e) => done(String(e)));`,
      [constraints],
    );
    expect(answer).toEqual(kinds);
  });
});

describe("single instance", () => {
  it("hands a later launch to the first, whose page gets the deep link", async () => {
    await collectDeepLinks(host.session);
    await new Promise((done) => setTimeout(done, 200));

    const link = "zurodere://join/abc123";
    expect(await launchAgain(host, hostBinary(), ["--some-flag", link])).toBe(0);
    const links = await receivedDeepLinks(host.session);
    expect(links).toEqual([[link]]);
    expect(await invoke(host.session, "plugin:deep-link|get_current")).toEqual({ ok: true, value: [link] });
  });
});
