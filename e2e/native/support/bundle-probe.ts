import { resolve } from "node:path";
import { build } from "esbuild";
import type { Session } from "./webdriver";

const repoRoot = resolve(import.meta.dirname, "../../..");

export interface ProbeOptions {
  /**
   * React and the other libraries in their production form, as the page's own build ships them:
   * for a benchmark, whose figures would otherwise carry the development checks' cost.
   */
  production?: boolean;
}

/** Bundles a script of the page's own modules into one self-contained text to run in the host. */
export async function bundleProbe(entry: string, { production = false }: ProbeOptions = {}): Promise<string> {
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
    define: {
      __VEXO_APP_VERSION__: JSON.stringify("0.3.0"),
      "import.meta.env": "{}",
      // Unset, esbuild picks the development form for a bundle that is not minified.
      ...(production ? { "process.env.NODE_ENV": JSON.stringify("production") } : {}),
    },
    logLevel: "silent",
  });
  return result.outputFiles[0]!.text;
}

/**
 * Calls the operations of a probe that put itself on `window[name]` in the host's page; a
 * rejection comes back as its text.
 */
export function probeCaller(session: () => Session, name: string) {
  return async <T>(operation: string, ...args: unknown[]): Promise<T> => {
    const answer = await session().executeAsync(
      `const args = [...arguments]; const done = args.pop();
       window[${JSON.stringify(name)}][${JSON.stringify(operation)}](...args).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      args,
    );
    const settled = answer as { ok: true; value: T } | { ok: false; error: string };
    if (!settled.ok) throw new Error(settled.error);
    return settled.value;
  };
}

/**
 * Runs one of the operations of the probe on `window[name]` and waits for its outcome by asking
 * again every 100 ms: an asynchronous WebDriver script left pending for seconds can stall the
 * page's frames, and a long operation would outlast the script timeout.
 */
export async function pollProbe(session: Session, name: string, operation: string, args: unknown[], timeoutMs = 120_000): Promise<unknown> {
  await session.execute(
    `const [name, operation, args] = arguments;
     window.__probeOutcome = null;
     Promise.resolve(window[name][operation](...args)).then(
       (value) => (window.__probeOutcome = { ok: true, value }),
       (error) => (window.__probeOutcome = { ok: false, error: String(error) }),
     );`,
    [name, operation, args],
  );
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const outcome = (await session.execute("return window.__probeOutcome;")) as { ok: true; value: unknown } | { ok: false; error: string } | null;
    if (outcome !== null) {
      if (!outcome.ok) throw new Error(outcome.error);
      return outcome.value;
    }
    if (Date.now() > deadline) throw new Error(`${operation} did not finish in ${timeoutMs / 1000} s`);
    await new Promise((done) => setTimeout(done, 100));
  }
}
