// The static reference for the send queue's drain (soak_bench): the chat as the desktop page drew
// it once its queue had drained, captured as plain markup (page-capture.ts), in which the static
// page (static_page.cpp) makes the changes the drain made to the same rows, with none of the
// page's script (static-scenarios.ts, drainQueue). What it shows is the engine's own cost of
// drawing a drain at a given pace, beside the page's.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { z } from "zod";
import { diffPng } from "../../e2e/kit/support/png-diff";
import { cpuMs } from "../../e2e/native/support/processes";
import type { Session } from "../../e2e/native/support/webdriver";
import { captureDocument, writeCapture } from "./page-capture";
import { runStaticPage } from "./static-reference";
import { drainQueue } from "./static-scenarios";

const answer = z.object({ texts: z.number(), drawn: z.number(), preview: z.boolean(), drainMs: z.number(), frames: z.array(z.number()), cuts: z.number() });

export interface DrainReference {
  texts: number;
  /** Of them, the texts whose rows stood in the document. */
  drawn: number;
  /** Whether the chat list's preview was found and set with each draw. */
  preview: boolean;
  drainMs: number;
  /** Pages cut off the newest block, each an empty box in place of its rows. */
  cuts: number;
  /** The web process's processor time over the drain, all its threads. */
  cpuMs: number;
  frames: number[];
  /** How the captured chat, drawn by the static page, compares with the host's screenshot. */
  fidelity: string;
}

/**
 * Captures the host's document as it stands and has the static page drain `texts` (oldest first)
 * through it, `perSecond` a second in ten draws a second.
 */
export async function drainReference(session: Session, texts: readonly string[], perSecond: number): Promise<DrainReference> {
  const folder = mkdtempSync(join(tmpdir(), "vexo-drain-reference-"));
  try {
    const hostShot = await session.screenshot();
    writeCapture(folder, await captureDocument(session));
    const shot = join(folder, "reference.png");
    await runStaticPage(folder, "return null;", z.null(), undefined, shot);
    let fidelity: string;
    try {
      const { differing, total } = diffPng(hostShot, readFileSync(shot));
      fidelity = `${differing} of ${total} pixels (${((100 * differing) / total).toFixed(2)}%) differ from the host's screenshot`;
    } catch (error) {
      fidelity = `not compared: ${String(error)}`;
    }
    // Each web process's time at each mark; one that is gone by the end counts for nothing.
    const marks = new Map<string, Map<number, number>>();
    const run = await runStaticPage(folder, drainQueue(texts, Math.max(1, Math.round(perSecond / 10)), 100), answer, (name, web) => {
      marks.set(name, new Map(web.map((pid) => [pid, cpuMs(pid)])));
    });
    const start = marks.get("start");
    const end = marks.get("end");
    if (start === undefined || end === undefined) throw new Error("the static page did not mark the drain's start and end");
    if (![...end.keys()].some((pid) => start.has(pid))) throw new Error("the static page's web process was not seen at both the drain's start and its end");
    let spent = 0;
    for (const [pid, at] of end) spent += Math.max(0, at - (start.get(pid) ?? at));
    return { ...run, cpuMs: spent, fidelity };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
