/** What a recorded note adds to its upload. */
export interface NoteMeta {
  kind: "voice" | "video_note";
  /** Whole milliseconds. */
  durationMs: number;
  /** The packed waveform (standard base64); voice notes only. */
  waveform?: string;
}
