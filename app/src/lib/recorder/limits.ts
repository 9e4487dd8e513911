import { VIDEO_NOTE_MAX_MS, VOICE_NOTE_MAX_MS } from "@vexo/shared";

export type NoteKind = "voice" | "video_note";

/** The longest recording of each kind. */
export const NOTE_LIMIT_MS: Readonly<Record<NoteKind, number>> = {
  voice: VOICE_NOTE_MAX_MS,
  video_note: VIDEO_NOTE_MAX_MS,
};

/** A recording shorter than this is dropped as a slip of the finger. */
export const NOTE_MIN_MS = 600;
