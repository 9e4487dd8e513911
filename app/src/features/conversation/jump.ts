/** The most pages a jump loads by itself before it waits for the reader's own scrolling. */
export const JUMP_AUTO_LOADS = 20;

export interface JumpInput {
  /** The message is among the loaded rows. */
  loaded: boolean;
  hasNextPage: boolean;
  fetchingNextPage: boolean;
  /** Pages already loaded for jumps since the last one ended. */
  loads: number;
}

export type JumpStep = "highlight" | "load" | "wait" | "not-found";

/** What a pending jump does next, given what is loaded. */
export function jumpStep({ loaded, hasNextPage, fetchingNextPage, loads }: JumpInput): JumpStep {
  if (loaded) return "highlight";
  if (!hasNextPage) return "not-found";
  if (!fetchingNextPage && loads < JUMP_AUTO_LOADS) return "load";
  return "wait";
}
