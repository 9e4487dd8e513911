import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fromBase64 } from "@/lib/base64";
import { DEFAULT_SETTINGS, useSettings } from "@/stores/settings";
import { FakeMediaRecorder, fakeAudio, fakeEnvironment } from "./media-fixture";
import { extensionFor, noteFileName, pickMime } from "./mime";
import { saveNoteMode, storedNoteMode } from "./note-mode";
import { captureConstraints, NoteRecorder } from "./note-recorder";

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-01T10:20:30.123Z") });
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  FakeMediaRecorder.supported = new Set(FakeMediaRecorder.DEFAULT_SUPPORTED);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
  useSettings.setState({ ...DEFAULT_SETTINGS });
});

describe("recording types and names", () => {
  it.each<[string, string[], string | undefined]>([
    ["voice", ["audio/webm;codecs=opus", "audio/mp4"], "audio/webm;codecs=opus"],
    ["voice", ["audio/mp4", "audio/ogg;codecs=opus"], "audio/ogg;codecs=opus"],
    ["voice", ["audio/aac"], undefined],
    ["video_note", ["video/mp4", "video/webm"], "video/mp4"],
    ["video_note", ["video/webm;codecs=vp9,opus"], "video/webm;codecs=vp9,opus"],
  ])("picks for %s from %j: %s", (kind, supported, picked) => {
    FakeMediaRecorder.supported = new Set(supported);
    expect(pickMime(kind as "voice")).toBe(picked);
  });

  it.each([
    ["audio/mp4;codecs=mp4a", "m4a"],
    ["video/mp4", "mp4"],
    ["audio/ogg;codecs=opus", "ogg"],
    ["audio/webm", "webm"],
    ["", "webm"],
  ])("names %j files .%s", (type, extension) => {
    expect(extensionFor(type)).toBe(extension);
  });

  it("names a note by its kind and the time", () => {
    expect(noteFileName("voice", "audio/webm;codecs=opus", new Date("2026-03-01T10:20:30.123Z"))).toBe("voice-2026-03-01T10-20-30-123Z.webm");
    expect(noteFileName("video_note", "video/mp4", new Date("2026-03-01T10:20:30.123Z"))).toBe("video-note-2026-03-01T10-20-30-123Z.mp4");
  });

  it.each<[string | null, string]>([
    [null, "voice"],
    ["video_note", "video_note"],
    ["voice", "voice"],
    ["что-то", "voice"],
  ])("reads the stored mode %j as %s", (stored, mode) => {
    if (stored !== null) localStorage.setItem("vexo.noteMode", stored);
    expect(storedNoteMode()).toBe(mode);
  });

  it("keeps the mode that was switched to", () => {
    saveNoteMode("video_note");
    expect(localStorage.getItem("vexo.noteMode")).toBe("video_note");
    expect(storedNoteMode()).toBe("video_note");
  });
});

describe("capture settings", () => {
  it("asks for the stored audio processing and the chosen devices", () => {
    const settings = {
      audio: { echoCancellation: false, noiseSuppression: true, autoGainControl: false, hifi: true },
      devices: { microphone: "mic-2", camera: "cam-7", speaker: null },
    };
    expect(captureConstraints("video_note", settings)).toEqual({
      audio: { echoCancellation: false, noiseSuppression: true, autoGainControl: false, deviceId: { exact: "mic-2" } },
      video: { width: { ideal: 480 }, height: { ideal: 480 }, aspectRatio: { ideal: 1 }, frameRate: { ideal: 30 }, deviceId: { exact: "cam-7" } },
    });
  });

  it("takes the camera facing the user and no video for a voice note", () => {
    expect(captureConstraints("voice", DEFAULT_SETTINGS).video).toBeUndefined();
    expect(captureConstraints("video_note", DEFAULT_SETTINGS).video).toMatchObject({ facingMode: "user" });
    expect(captureConstraints("voice", DEFAULT_SETTINGS).audio).not.toHaveProperty("deviceId");
  });
});

describe("NoteRecorder", () => {
  it("records in 250 ms chunks at the fixed bit rates and stops into one typed file", async () => {
    const { context, signal } = fakeAudio();
    const fake = fakeEnvironment({ kinds: ["audio", "video"], audio: context });
    const levels: number[] = [];
    const recorder = await NoteRecorder.start("video_note", (level) => levels.push(level), fake.env);
    const [media] = fake.recorders;
    expect(media!.options).toEqual({ mimeType: "video/webm;codecs=vp8,opus", audioBitsPerSecond: 64_000, videoBitsPerSecond: 1_200_000 });
    expect(media!.timeslice).toBe(250);
    expect(recorder.stream).toBe(fake.stream);

    signal.amplitude = 32; // RMS 0.25: the meter reads 0.75
    media!.emit(new Blob(["ab"]));
    media!.emit(new Blob([])); // empty chunks are dropped
    vi.advanceTimersByTime(1234);
    expect(levels.length).toBe(20);
    expect(levels.every((l) => Math.abs(l - 0.75) < 1e-9)).toBe(true);
    expect(recorder.elapsedMs).toBe(1234);

    const note = await recorder.stop();
    expect(note.durationMs).toBe(1234);
    expect(note.file.type).toBe("video/webm");
    expect(note.file.name).toBe("video-note-2026-03-01T10-20-31-357Z.webm");
    expect(await note.file.text()).toBe("abtail");
    expect(Array.from(fromBase64(note.waveform))).toEqual(Array(64).fill(255));
    expect(fake.tracks.every((t) => t.stop.mock.calls.length === 1)).toBe(true);
  });

  it("records without levels where Web Audio is missing: an all-zero waveform", async () => {
    const fake = fakeEnvironment({ audio: null });
    const onLevel = vi.fn();
    const recorder = await NoteRecorder.start("voice", onLevel, fake.env);
    vi.advanceTimersByTime(1000);
    const note = await recorder.stop();
    expect(onLevel).not.toHaveBeenCalled();
    expect(note.waveform).toBe("A".repeat(86) + "==");
  });

  it("takes a recorder that stopped by itself as it is", async () => {
    const fake = fakeEnvironment();
    const recorder = await NoteRecorder.start("voice", () => undefined, fake.env);
    fake.recorders[0]!.state = "inactive";
    const note = await recorder.stop();
    expect(note.file.size).toBe(0);
    expect(note.file.type).toBe("audio/webm");
  });

  it("cancels: the recorder stops, every track and the audio context are released, no level follows", async () => {
    const { context, close } = fakeAudio({ amplitude: 10 });
    const fake = fakeEnvironment({ audio: context });
    const onLevel = vi.fn();
    const recorder = await NoteRecorder.start("voice", onLevel, fake.env);
    recorder.cancel();
    recorder.cancel();
    vi.advanceTimersByTime(1000);
    expect(onLevel).not.toHaveBeenCalled();
    expect(fake.recorders[0]!.state).toBe("inactive");
    expect(fake.tracks[0]!.stop).toHaveBeenCalledTimes(1);
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("rejects with the web view's error when capture is refused", async () => {
    const refusal = new DOMException("Permission denied", "NotAllowedError");
    const fake = fakeEnvironment({ refuse: refusal });
    await expect(NoteRecorder.start("voice", () => undefined, fake.env)).rejects.toBe(refusal);
    expect(fake.asked).toHaveLength(1);
  });

  it("releases the capture when the recorder cannot be made", async () => {
    const fake = fakeEnvironment();
    fake.env.createRecorder = () => {
      throw new DOMException("bad type", "NotSupportedError");
    };
    await expect(NoteRecorder.start("voice", () => undefined, fake.env)).rejects.toThrow("bad type");
    expect(fake.tracks[0]!.stop).toHaveBeenCalled();
  });
});
