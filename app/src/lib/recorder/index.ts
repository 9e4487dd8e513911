export { NOTE_LIMIT_MS, NOTE_MIN_MS, type NoteKind } from "./limits";
export { baseType, extensionFor, noteFileName, pickMime, recordingSupported } from "./mime";
export { NOTE_MODE_KEY, saveNoteMode, storedNoteMode } from "./note-mode";
export {
  captureConstraints,
  frameLevel,
  NoteRecorder,
  webRecorderEnvironment,
  type RecordedNote,
  type RecorderEnvironment,
} from "./note-recorder";
export { packWaveform, unpackWaveform, WAVEFORM_BUCKETS } from "./waveform";
