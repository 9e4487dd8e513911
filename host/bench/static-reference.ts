// Runs the static reference (static_page.cpp) on a captured document (page-capture.ts) with a
// scenario, each run a fresh process with its own website data, and reads its answer.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import type { z } from "zod";
import { commandName, descendants } from "../../e2e/native/support/processes";

const repoRoot = resolve(import.meta.dirname, "../..");
const ANSWER = "static-page ";
const MARK = "static-page-mark ";
const TIMEOUT_MS = 20 * 60_000;

export function staticPageBinary(): string {
  return resolve(repoRoot, process.env.VEXO_STATIC_PAGE_BIN ?? "build/host/bench/static_page");
}

/** Called when the scenario marks a moment of its run, with the static page's web processes. */
export type OnMark = (name: string, webProcesses: number[]) => void;

/**
 * Shows the document captured in `folder` and runs `scenario` (the body of an async function) in
 * it once it is painted; answers what the scenario returned, checked against `schema`. `onMark`
 * hears of each moment the scenario marks, while the run waits on. With `screenshot`, the window
 * as drawn once the scenario has finished is saved there as a PNG.
 */
export async function runStaticPage<T>(
  folder: string,
  scenario: string,
  schema: z.ZodType<T>,
  onMark?: OnMark,
  screenshot?: string,
): Promise<T> {
  const home = mkdtempSync(join(tmpdir(), "vexo-static-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  const script = join(home, "scenario.js");
  writeFileSync(script, scenario);
  try {
    // Held until its answer is read: the marks before it are then read while its web process runs.
    const child = spawn(staticPageBinary(), [`--serve=${folder}`, `--scenario=${script}`, "--hold", ...(screenshot ? [`--screenshot=${screenshot}`] : [])], {
      env: {
        ...process.env,
        XDG_RUNTIME_DIR: join(home, "run"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
      },
      stdio: ["pipe", "pipe", "pipe"],
    });
    let errors = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk: string) => (errors = (errors + chunk).slice(-4000)));
    let answer: string | undefined;
    createInterface({ input: child.stdout }).on("line", (line) => {
      if (line.startsWith(MARK)) {
        const pid = child.pid;
        onMark?.(line.slice(MARK.length), pid === undefined ? [] : descendants(pid).filter((p) => commandName(p).startsWith("WebKitWebProces")));
      } else if (line.startsWith(ANSWER)) {
        answer = line.slice(ANSWER.length);
        child.stdin.end();
      }
    });
    child.once("exit", () => child.stdin.end());
    const timer = setTimeout(() => child.kill("SIGKILL"), TIMEOUT_MS);
    // Once its output is closed every line of it has been read.
    const status = await new Promise<number | null>((done) => child.once("close", done));
    clearTimeout(timer);
    if (status !== 0 || answer === undefined) throw new Error(`the static page failed (exit ${status}): ${errors}`);
    return schema.parse(JSON.parse(answer));
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
