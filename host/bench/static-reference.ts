// Runs the static reference (static_page.cpp) on a captured document (page-capture.ts) with a
// scenario, each run a fresh process with its own website data, and reads its answer.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import type { z } from "zod";

const repoRoot = resolve(import.meta.dirname, "../..");
const run = promisify(execFile);
const PREFIX = "static-page ";

export function staticPageBinary(): string {
  return resolve(repoRoot, process.env.VEXO_STATIC_PAGE_BIN ?? "build/host/bench/static_page");
}

/**
 * Shows the document captured in `folder` and runs `scenario` (the body of an async function) in
 * it once it is painted; answers what the scenario returned, checked against `schema`.
 */
export async function runStaticPage<T>(folder: string, scenario: string, schema: z.ZodType<T>): Promise<T> {
  const home = mkdtempSync(join(tmpdir(), "vexo-static-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  const script = join(home, "scenario.js");
  writeFileSync(script, scenario);
  try {
    const { stdout } = await run(staticPageBinary(), [`--serve=${folder}`, `--scenario=${script}`], {
      env: {
        ...process.env,
        XDG_RUNTIME_DIR: join(home, "run"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
      },
      timeout: 20 * 60_000,
      maxBuffer: 16 << 20,
    });
    const line = stdout.split("\n").find((text) => text.startsWith(PREFIX));
    if (line === undefined) throw new Error(`the static page answered nothing: ${stdout.slice(0, 500)}`);
    return schema.parse(JSON.parse(line.slice(PREFIX.length)));
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
