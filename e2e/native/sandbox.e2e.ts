// The host's web process runs in the engine's bubblewrap sandbox, and what the page needs of
// the engine keeps working inside it: its stored data and saving files. (Media capture and the
// asset and bridge schemes are exercised inside the same sandbox by shell.e2e.ts.)
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, launchHost, waitForBridge } from "./support/host";
import { commandName, descendants, hostPids, parentOf } from "./support/processes";
import { waitFor } from "./support/wait-for";

let host: RunningHost;

beforeAll(async () => {
  host = await launchHost();
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
});

describe("the web process sandbox", () => {
  it("starts the web process under bubblewrap, never directly from the host", () => {
    const [pid] = hostPids(hostBinary(), host.runtimeDir);
    expect(pid).toBeDefined();
    const web = descendants(pid!).filter((each) => commandName(each).startsWith("WebKitWebProces"));
    expect(web).toHaveLength(1);
    expect(parentOf(web[0]!)).not.toBe(pid);
    expect(commandName(parentOf(web[0]!))).toBe("bwrap");
  });

  it("keeps the page's IndexedDB data across a reload, in the host's website data", async () => {
    const stored = await host.session.executeAsync(`const done = arguments[0];
      const open = indexedDB.open("sandbox-check", 1);
      open.onupgradeneeded = () => open.result.createObjectStore("notes");
      open.onerror = () => done(String(open.error));
      open.onsuccess = () => {
        const tx = open.result.transaction("notes", "readwrite");
        tx.objectStore("notes").put({ text: "сохранено" }, "first");
        tx.oncomplete = () => { open.result.close(); done("stored"); };
        tx.onerror = () => done(String(tx.error));
      };`);
    expect(stored).toBe("stored");
    await host.session.execute("location.reload();");
    await new Promise((done) => setTimeout(done, 300));
    await waitForBridge(host.session);
    const read = await host.session.executeAsync(`const done = arguments[0];
      const open = indexedDB.open("sandbox-check", 1);
      open.onerror = () => done(String(open.error));
      open.onsuccess = () => {
        const get = open.result.transaction("notes").objectStore("notes").get("first");
        get.onsuccess = () => done(get.result);
        get.onerror = () => done(String(get.error));
      };`);
    expect(read).toEqual({ text: "сохранено" });
    const data = join(host.env.XDG_DATA_HOME!, "chat.vexo.app");
    expect(readdirSync(data, { recursive: true }).some((name) => String(name).includes("IndexedDB"))).toBe(true);
  });
});

describe("files the page makes", () => {
  // Without a configured download folder the engine saves into the home folder.
  it("saves an object URL through an anchor with a download attribute, and the window stays", async () => {
    const name = `vexo-chat-backup-codes-${process.pid}-${Date.now()}.txt`;
    const file = join(homedir(), name);
    try {
      await host.session.execute(
        `const url = URL.createObjectURL(new Blob(["коды: 1234-5678"], { type: "text/plain" }));
         const a = document.createElement("a"); a.href = url; a.download = arguments[0];
         document.body.append(a); a.click(); a.remove();`,
        [name],
      );
      await waitFor("the saved file", () => (existsSync(file) && readFileSync(file, "utf8") !== "" ? true : undefined));
      expect(readFileSync(file, "utf8")).toBe("коды: 1234-5678");
    } finally {
      rmSync(file, { force: true });
    }
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
  });

  it("never shows an object URL in the window", async () => {
    await host.session.execute(`window.__stayed = 1;
      location.href = URL.createObjectURL(new Blob(["<p>elsewhere</p>"], { type: "text/html" }));`);
    await new Promise((done) => setTimeout(done, 500));
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
    expect(await host.session.execute("return window.__stayed;")).toBe(1);
  });
});
