// Starts the real desktop host under WebKitWebDriver, each run with its own runtime directory
// (so its single-instance socket is its own) and its own website data.
import { type ChildProcess, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { z } from "zod";
import { runtimePids } from "./processes";
import { type Session, newSession, waitForDriver } from "./webdriver";

const repoRoot = resolve(import.meta.dirname, "../../..");

/** The host binary under test: VEXO_HOST_BIN, else the one `make` builds. */
export function hostBinary(): string {
  return resolve(repoRoot, process.env.VEXO_HOST_BIN ?? "build/host/vexo-chat");
}

async function freePort(): Promise<number> {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once("error", failed);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? done(address.port) : failed(new Error("no port"))));
    });
  });
}

export interface RunningHost {
  session: Session;
  runtimeDir: string;
  /** The environment the host runs with; a second launch must use the same. */
  env: NodeJS.ProcessEnv;
  /** What the driver and the host it started wrote to their error stream so far (the last MiB). */
  log(): string;
  stop(): Promise<void>;
}

export interface LaunchOptions {
  /** The program to start; the built host when absent. */
  binary?: string;
  /** Added to the host's environment. */
  env?: NodeJS.ProcessEnv;
  /** Runs before the host starts, with the run's home folder (its data folder is `<home>/data`). */
  prepare?: (home: string) => void;
  /**
   * The run's home folder, kept when the run stops, so that a later start finds what this one
   * left (a returning user's profile); a fresh one, removed at the end, when absent.
   */
  home?: string;
}

const LOG_LIMIT = 1 << 20;

export async function launchHost(options: LaunchOptions = {}): Promise<RunningHost> {
  const home = options.home ?? mkdtempSync(join(tmpdir(), "vexo-native-"));
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    ...options.env,
    XDG_RUNTIME_DIR: join(home, "run"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
  mkdirSync(join(home, "run"), { mode: 0o700, recursive: true });
  options.prepare?.(home);

  const port = await freePort();
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  // The host inherits the driver's error stream. It is read as it comes, so a chatty run never
  // fills the pipe and stalls the host's writes, and kept, bounded, for suites that check it.
  let log = "";
  driver.stderr?.setEncoding("utf8");
  driver.stderr?.on("data", (chunk: string) => {
    log = (log + chunk).slice(-LOG_LIMIT);
  });
  const base = `http://127.0.0.1:${port}`;
  await waitForDriver(base, 10_000);
  const session = await newSession(base, options.binary ?? hostBinary(), ["--automation"]);
  await session.setScriptTimeout(20_000);
  return {
    session,
    runtimeDir: join(home, "run"),
    env,
    log: () => log,
    async stop() {
      await session.delete().catch(() => undefined);
      driver.kill("SIGTERM");
      await new Promise((done) => (driver.exitCode !== null ? done(null) : driver.once("exit", done)));
      // The engine's web process outlives the host by a second or so and writes its shader cache
      // until it ends, so the profile goes once every process of this run has ended.
      const deadline = Date.now() + 10_000;
      while (runtimePids(join(home, "run")).length > 0 && Date.now() < deadline) {
        await new Promise((done) => setTimeout(done, 100));
      }
      if (options.home !== undefined) return;
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch (error) {
        // A machine too busy for even that leaves the profile behind rather than failing a suite
        // whose checks all passed.
        console.warn(`could not remove ${home}: ${String(error)}`);
      }
    },
  };
}

const invokeAnswer = z.union([
  z.object({ ok: z.literal(true), value: z.unknown() }),
  z.object({ ok: z.literal(false), error: z.string() }),
]);
export type InvokeAnswer = z.infer<typeof invokeAnswer>;

/** Calls a command through the page's bridge; a raw-byte answer comes back as its bytes. */
export async function invoke(session: Session, command: string, args?: unknown): Promise<InvokeAnswer> {
  const answer = await session.executeAsync(
    `const [command, args, done] = arguments;
     window.__VEXO_IPC__.invoke(command, args).then(
       (value) => done({ ok: true, value: value instanceof ArrayBuffer ? { bytes: [...new Uint8Array(value)] } : value }),
       (error) => done({ ok: false, error: String(error) }));`,
    [command, args ?? null],
  );
  return invokeAnswer.parse(answer);
}

/** Waits until the page has loaded and the bridge is present. */
export async function waitForBridge(session: Session): Promise<void> {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const ready = await session.execute(
      "return document.readyState === 'complete' && typeof window.__VEXO_IPC__ === 'object';",
    );
    if (ready === true) return;
    if (Date.now() > deadline) throw new Error("the page's bridge did not appear");
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** A later launch of `binary` beside the running host: its exit status, or null after 15 s. */
export async function launchAgain(running: RunningHost, binary: string, args: string[]): Promise<number | null> {
  const later = spawn(binary, args, { env: running.env, stdio: "ignore" });
  return new Promise((done) => {
    const timer = setTimeout(() => {
      later.kill("SIGKILL");
      done(null);
    }, 15_000);
    later.once("exit", (status) => {
      clearTimeout(timer);
      done(status);
    });
  });
}

/** Starts keeping the payload of every deep-link event the page receives. */
export async function collectDeepLinks(session: Session): Promise<void> {
  await session.execute(`window.__links = [];
    window.__VEXO_IPC__.listen("deep-link://new-url", (e) => window.__links.push(e.payload));`);
}

/** The deep-link payloads the page has received, once there is one (or after 5 s). */
export async function receivedDeepLinks(session: Session): Promise<unknown> {
  const deadline = Date.now() + 5000;
  let links: unknown = [];
  while (Date.now() < deadline) {
    links = await session.execute("return window.__links;");
    if (Array.isArray(links) && links.length > 0) break;
    await new Promise((done) => setTimeout(done, 100));
  }
  return links;
}
