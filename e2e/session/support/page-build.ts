import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, readFile, rename, rm } from "node:fs/promises";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

// The page built once for every suite and shard that serves it: a build takes most of a minute
// on a loaded machine, and every suite used to pay for one of its own. The build carries a
// stand-in server address that the serving side swaps for the suite's own server.

const repo = fileURLToPath(new URL("../../..", import.meta.url));
const appDir = join(repo, "app");
const buildsDir = join(repo, "build", "e2e-page");

/** Stands in for the server address in the built scripts; never reached, a reserved name. */
export const API_URL_STAND_IN = "http://api-under-test.invalid";

/** What a build is made from: the page, the protocol package, the locked dependencies. */
const SOURCES = ["app", "packages/shared", "package-lock.json", "tsconfig.base.json"];
const SKIPPED = new Set(["node_modules", "dist", "bench"]);

async function addSources(hash: ReturnType<typeof createHash>, path: string): Promise<void> {
  const entries = await readdir(path, { withFileTypes: true }).catch(() => null);
  if (entries === null) {
    hash.update(relative(repo, path)).update("\0").update(await readFile(path)).update("\0");
    return;
  }
  for (const entry of entries.sort((a, b) => (a.name < b.name ? -1 : 1))) {
    if (!SKIPPED.has(entry.name)) await addSources(hash, join(path, entry.name));
  }
}

/** A digest of every input of the build, the build variables it does not set itself included. */
async function sourcesDigest(): Promise<string> {
  const hash = createHash("sha256");
  for (const source of SOURCES) await addSources(hash, join(repo, source));
  for (const [name, value] of Object.entries(process.env).sort()) {
    if (name.startsWith("VITE_") && name !== "VITE_VEXO_API_URL") hash.update(`${name}=${value}\0`);
  }
  return hash.digest("hex").slice(0, 24);
}

let current: Promise<string> | undefined;

/**
 * The folder of the page built from the sources as they are now. Suites running side by side
 * that find no build each make one and the first to finish keeps its own; builds of other
 * sources are removed.
 */
export function pageBuild(): Promise<string> {
  current ??= (async () => {
    const key = await sourcesDigest();
    const done = join(buildsDir, key);
    if (existsSync(join(done, "index.html"))) return done;
    await mkdir(buildsDir, { recursive: true });
    const outDir = await mkdtemp(join(buildsDir, `${key}.building-`));
    try {
      await promisify(execFile)("npx", ["vite", "build", "--outDir", outDir, "--logLevel", "error", "--bypass-lock"], {
        cwd: appDir,
        env: { ...process.env, VITE_VEXO_API_URL: API_URL_STAND_IN },
      });
      await rename(outDir, done).catch(() => {
        if (!existsSync(join(done, "index.html"))) throw new Error(`the page build could not be kept in ${done}`);
      });
    } finally {
      await rm(outDir, { recursive: true, force: true });
    }
    for (const name of await readdir(buildsDir)) {
      if (!name.startsWith(key) && !name.includes(".building-")) await rm(join(buildsDir, name), { recursive: true, force: true });
    }
    return done;
  })();
  current.catch(() => (current = undefined));
  return current;
}
