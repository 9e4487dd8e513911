// Voice notes and tones in the desktop window: the page's own recorder and tone code, run in the
// host's page over WebKit's mock capture devices and the GStreamer plugins the bootstrap installs.
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bundleProbe, probeCaller } from "./support/bundle-probe";
import { type RunningHost, launchHost, waitForBridge } from "./support/host";
import type { RecordedVoice } from "./support/notes-probe";

let host: RunningHost | undefined;

beforeAll(async () => {
  const probe = await bundleProbe(resolve(import.meta.dirname, "support/notes-probe.ts"));
  host = await launchHost();
  await waitForBridge(host.session);
  await host.session.execute(probe);
});

afterAll(async () => {
  await host?.stop();
});

const inPage = probeCaller(() => host!.session, "notesProbe");

describe("notes in the desktop window", () => {
  it("picks MP4 for both kinds: the engine's recorder offers no WebM here", async () => {
    expect(await inPage("pickMimes")).toEqual({ voice: "audio/mp4", video_note: "video/mp4" });
  });

  it("records a voice note from the microphone and plays it back", async () => {
    const note = await inPage<RecordedVoice>("recordVoice", 1500);
    expect(note.name).toMatch(/^voice-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.m4a$/);
    expect(note.type).toBe("audio/mp4");
    expect(note.size).toBeGreaterThan(1000);
    expect(note.durationMs).toBeGreaterThanOrEqual(1500);
    // The mock microphone beeps; the level meter heard it, so the waveform is not flat.
    expect(note.loudest).toBe(255);
    expect(note.playback.played).toBe("playing");
    expect(note.playback.duration).toBeGreaterThan(0);
    expect(note.playback.advanced).toBe(true);
  });
});

describe("tones in the desktop window", () => {
  it("rings without a user gesture", async () => {
    expect(await inPage("ringWithoutGesture")).toEqual({ state: "running", clockMoved: true });
  });
});
