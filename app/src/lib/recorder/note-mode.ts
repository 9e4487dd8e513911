import type { NoteKind } from "./limits";

export const NOTE_MODE_KEY = "vexo.noteMode";

/** The record button's mode as last chosen; voice unless video notes were chosen. */
export function storedNoteMode(): NoteKind {
  try {
    return localStorage.getItem(NOTE_MODE_KEY) === "video_note" ? "video_note" : "voice";
  } catch {
    return "voice";
  }
}

export function saveNoteMode(kind: NoteKind): void {
  try {
    localStorage.setItem(NOTE_MODE_KEY, kind);
  } catch {
    // The choice lasts until the page closes.
  }
}
