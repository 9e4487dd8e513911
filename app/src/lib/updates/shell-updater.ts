import { z } from "zod";
import { ipc, rejectionText } from "@/platform/ipc";

// The desktop shell's updater and process restart, as the update flow uses them. The host
// rejects with plain text; here that text becomes the error's message, so what the host says
// (a refused signature, a folder this user cannot write) reaches the user.

/** An update the shell found; its handle stays with the shell until it is installed. */
export interface FoundUpdate {
  rid: number;
  version: string;
  currentVersion: string;
  notes: string | null;
}

export type InstallEvent =
  | { event: "started"; contentLength: number | null }
  | { event: "progress"; chunkLength: number }
  | { event: "finished" };

export interface ShellUpdater {
  /** Nothing when the manifest offers no newer version. */
  check(timeoutMs: number): Promise<FoundUpdate | null>;
  downloadAndInstall(update: FoundUpdate, onEvent: (event: InstallEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

const foundAnswer = z
  .object({
    rid: z.number().int().nonnegative(),
    version: z.string(),
    currentVersion: z.string(),
    body: z.string().nullable().optional(),
  })
  .nullable()
  .transform((found) =>
    found ? { rid: found.rid, version: found.version, currentVersion: found.currentVersion, notes: found.body ?? null } : null,
  );

const installEvent = z.discriminatedUnion("event", [
  z.object({ event: z.literal("started"), contentLength: z.number().nonnegative().nullable() }),
  z.object({ event: z.literal("progress"), chunkLength: z.number().nonnegative() }),
  z.object({ event: z.literal("finished") }),
]);

async function call(command: string, args?: Record<string, unknown>): Promise<unknown> {
  try {
    return await ipc().invoke(command, args);
  } catch (reason) {
    throw reason instanceof Error ? reason : new Error(rejectionText(reason));
  }
}

export function shellUpdater(): ShellUpdater {
  return {
    check: async (timeoutMs) => {
      const parsed = foundAnswer.safeParse(await call("plugin:updater|check", { timeout: timeoutMs }));
      if (!parsed.success) throw new Error("unexpected answer from plugin:updater|check");
      return parsed.data;
    },
    downloadAndInstall: async (update, onEvent) => {
      const channel = new (ipc().Channel)((message) => {
        const event = installEvent.safeParse(message);
        if (event.success) onEvent(event.data);
      });
      await call("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel });
    },
    restart: async () => {
      await call("plugin:process|restart");
    },
  };
}
