/** The most pages a jump loads by itself before it waits for the reader's own scrolling. */
export const JUMP_AUTO_LOADS = 20;

export interface JumpInput {
  /** The message is among the loaded rows. */
  loaded: boolean;
  /** The message would lie in a page whose messages were let go of. */
  released?: boolean;
  hasNextPage: boolean;
  fetchingNextPage: boolean;
  /** Pages already loaded for jumps since the last one ended. */
  loads: number;
}

export type JumpStep = "highlight" | "restore" | "load" | "wait" | "not-found";

/** What a pending jump does next, given what is loaded. */
export function jumpStep({ loaded, released = false, hasNextPage, fetchingNextPage, loads }: JumpInput): JumpStep {
  if (loaded) return "highlight";
  // Its page takes its messages back first; that costs no load of the jump's.
  if (released) return "restore";
  if (!hasNextPage) return "not-found";
  if (!fetchingNextPage && loads < JUMP_AUTO_LOADS) return "load";
  return "wait";
}
