// Runs host/bench/render_probe (a page shown with the host's engine settings) with one of the
// two rendering choices, each run with its own website data.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

const repoRoot = resolve(import.meta.dirname, "../../..");
const run = promisify(execFile);

export type Rendering = "gpu" | "software";
export const RENDERINGS: Rendering[] = ["gpu", "software"];

export function probeBinary(): string {
  return resolve(repoRoot, process.env.VEXO_RENDER_PROBE_BIN ?? "build/host/bench/render_probe");
}

/** Runs the probe to its end and answers what it printed. */
export async function runProbe(rendering: Rendering, args: string[]): Promise<string> {
  const home = mkdtempSync(join(tmpdir(), "vexo-render-"));
  mkdirSync(join(home, "run"), { mode: 0o700 });
  try {
    const { stdout } = await run(probeBinary(), args, {
      env: {
        ...process.env,
        VEXO_RENDERING: rendering,
        XDG_RUNTIME_DIR: join(home, "run"),
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
      },
      timeout: 90_000,
    });
    return stdout;
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
