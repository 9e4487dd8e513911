import type { NoteKind } from "./limits";

// Opus in WebM or Ogg first; MP4 last. AAC in MP4 is not named: a recorder can claim it and
// still produce an empty file. Every client plays both WebM and MP4.
const CANDIDATES: Readonly<Record<NoteKind, readonly string[]>> = {
  voice: ["audio/webm;codecs=opus", "audio/ogg;codecs=opus", "audio/mp4", "audio/webm"],
  video_note: ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/mp4", "video/webm"],
};

export function recordingSupported(): boolean {
  return typeof MediaRecorder !== "undefined" && typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function";
}

/** The first type the web view's recorder takes; undefined lets the recorder choose. */
export function pickMime(kind: NoteKind): string | undefined {
  if (typeof MediaRecorder === "undefined" || typeof MediaRecorder.isTypeSupported !== "function") return undefined;
  return CANDIDATES[kind].find((type) => MediaRecorder.isTypeSupported(type));
}

export function extensionFor(type: string): string {
  if (type.startsWith("audio/mp4")) return "m4a";
  if (type.startsWith("video/mp4")) return "mp4";
  if (type.includes("ogg")) return "ogg";
  return "webm";
}

/** The recording's file type: the recorder's type without parameters. */
export function baseType(type: string): string {
  return type.split(";")[0]!.trim() || "application/octet-stream";
}

/** voice-2026-03-01T10-20-30-123Z.webm */
export function noteFileName(kind: NoteKind, type: string, at: Date): string {
  const base = kind === "voice" ? "voice" : "video-note";
  return `${base}-${at.toISOString().replace(/[:.]/g, "-")}.${extensionFor(type)}`;
}
