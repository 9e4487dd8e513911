// The host's web process runs in the engine's bubblewrap sandbox, and what the page needs of
// the engine keeps working inside it: its stored data and saving files into the download folder. (Media capture and the
// asset and bridge schemes are exercised inside the same sandbox by shell.e2e.ts.)
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type RunningHost, hostBinary, launchHost, waitForBridge } from "./support/host";
import { commandName, descendants, hostPids, parentOf } from "./support/processes";
import { waitFor } from "./support/wait-for";

let host: RunningHost;
// The user's settings folder, whose user-dirs.dirs names the download folder.
const config = mkdtempSync(join(tmpdir(), "vexo-sandbox-config-"));
const downloads = join(config, "Загрузки");

beforeAll(async () => {
  writeFileSync(join(config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  host = await launchHost({ env: { XDG_CONFIG_HOME: config } });
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
  rmSync(config, { recursive: true, force: true });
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

  it("loads the host's extension inside the sandbox, from the folder opened to it read-only", () => {
    const [pid] = hostPids(hostBinary(), host.runtimeDir);
    const [web] = descendants(pid!).filter((each) => commandName(each).startsWith("WebKitWebProces"));
    const maps = readFileSync(`/proc/${web}/maps`, "utf8").split("\n");
    const mapped = maps.filter((line) => line.endsWith("/web-extension/libvexo-bridge.so"));
    expect(mapped.length).toBeGreaterThan(0);
    // Read-only: the web process cannot change the code it runs, nor anything beside it.
    const mounts = readFileSync(`/proc/${web}/mountinfo`, "utf8").split("\n");
    const folder = mounts.find((line) => line.split(" ")[4]?.endsWith("/web-extension"));
    expect(folder).toBeDefined();
    expect(folder!.split(" ")[5]!.split(",")).toContain("ro");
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
  // As the page's saveBlob does it: an anchor with a download attribute on an object URL.
  const save = (name: string, text: string) =>
    host.session.execute(
      `const url = URL.createObjectURL(new Blob([arguments[1]], { type: "text/plain" }));
       const a = document.createElement("a"); a.href = url; a.download = arguments[0];
       document.body.append(a); a.click(); a.remove();`,
      [name, text],
    );
  const saved = () => (existsSync(downloads) ? readdirSync(downloads).sort() : []);
  const savedText = (name: string) => readFileSync(join(downloads, name), "utf8");
  // The engine makes the file before it writes the bytes into it: a file is saved once it holds them.
  const written = (name: string) => saved().includes(name) && savedText(name) !== "";

  it("saves an object URL into the download folder under its name, and the window stays", async () => {
    await save("резервные-коды.txt", "коды: 1234-5678");
    await waitFor("the saved file", () => (written("резервные-коды.txt") ? true : undefined));
    expect(savedText("резервные-коды.txt")).toBe("коды: 1234-5678");
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
    // Made as any file of this user is, under the umask the host started with; what it holds
    // (backup codes, say) never reaches the log.
    expect(statSync(join(downloads, "резервные-коды.txt")).mode & 0o777).toBe(0o666 & ~process.umask());
    expect(host.log()).not.toContain("1234-5678");
  });

  it("numbers a name already taken, leaving the file there as it was", async () => {
    await save("резервные-коды.txt", "новые коды");
    await waitFor("the second file", () => (written("резервные-коды (1).txt") ? true : undefined));
    expect(savedText("резервные-коды (1).txt")).toBe("новые коды");
    expect(savedText("резервные-коды.txt")).toBe("коды: 1234-5678");
  });

  it.each([
    ["a name reaching out of the folder", "../../.bashrc", "bashrc"],
    ["a name with the other separator", "..\\..\\autorun.inf", "autorun.inf"],
    ["a hidden name", ".profile", "profile"],
  ])("saves %s as a plain file inside the download folder", async (_, suggested, expected) => {
    const before = new Set(saved());
    await save(suggested, `содержимое ${suggested}`);
    const added = await waitFor("the saved file", () => saved().find((name) => !before.has(name) && written(name)));
    expect(added).toBe(expected);
    expect(savedText(added)).toBe(`содержимое ${suggested}`);
    expect(readdirSync(config)).toEqual(["user-dirs.dirs", "Загрузки"].sort());
  });

  it("never shows an object URL in the window", async () => {
    await host.session.execute(`window.__stayed = 1;
      location.href = URL.createObjectURL(new Blob(["<p>elsewhere</p>"], { type: "text/html" }));`);
    await new Promise((done) => setTimeout(done, 500));
    expect(await host.session.currentUrl()).toBe("vexo://localhost/");
    expect(await host.session.execute("return window.__stayed;")).toBe(1);
  });
});
