import { resolve } from "node:path";
import { build } from "esbuild";

const repoRoot = resolve(import.meta.dirname, "../../..");

/** Bundles a script of the page's own modules into one self-contained text to run in the host. */
export async function bundleProbe(entry: string): Promise<string> {
  const result = await build({
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: "iife",
    // The page's components use the automatic JSX runtime, as its own build does.
    jsx: "automatic",
    platform: "browser",
    target: "es2022",
    alias: { "@": resolve(repoRoot, "app/src") },
    define: { __VEXO_APP_VERSION__: JSON.stringify("0.3.0"), "import.meta.env": "{}" },
    logLevel: "silent",
  });
  return result.outputFiles[0]!.text;
}
