import type { CallParticipant, VideoTrackLike } from "@/stores/call";

export interface Stage {
  participant: CallParticipant;
  /** The screen when it shares one, else the camera, else nothing (its avatar is shown). */
  track: VideoTrackLike | null;
  isScreen: boolean;
}

/** The pinned participant, otherwise the first one sharing a screen, otherwise no stage. */
export function chooseStage(participants: readonly CallParticipant[], pinned: string | null): Stage | null {
  const chosen = (pinned !== null ? participants.find((p) => p.identity === pinned) : undefined) ?? participants.find((p) => p.screen);
  if (!chosen) return null;
  return { participant: chosen, track: chosen.screen ?? chosen.camera, isScreen: chosen.screen !== null };
}

/** Columns of the grid of equal tiles; one fewer on a narrow window. */
export function gridColumns(count: number, narrow: boolean): number {
  if (count <= 1) return 1;
  const wide = count <= 4 ? 2 : count <= 9 ? 3 : 4;
  return narrow ? wide - 1 : wide;
}
