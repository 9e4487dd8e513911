import type { Attachment } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import type { OutboxFile } from "@/db";
import { formatClock, fractionOf } from "./format-clock";
import { waveformBars } from "./NotePlayers";
import { resolveAttachment, singleImageAspect, sortAttachments } from "./resolve-attachment";

const record = (id: string, change: Partial<Attachment> = {}): Attachment => ({
  id,
  fileName: "file",
  mime: "application/octet-stream",
  size: 116,
  width: null,
  height: null,
  encrypted: false,
  kind: "file",
  durationMs: null,
  waveform: null,
  ...change,
});

describe("resolving and sorting a message's attachments", () => {
  const secrets: Record<string, OutboxFile> = {
    sealedVoice: { attachmentId: "sealedVoice", name: "voice.webm", mime: "audio/webm", size: 100, key: "k", nonce: "n", kind: "voice", durationMs: 4200, waveform: "AAAA" },
    sealedNoKey: { attachmentId: "sealedNoKey", name: "x.png", mime: "image/png", size: 100 },
  };
  const fileSecret = (id: string) => secrets[id];

  it("takes an encrypted attachment's true values from its secret, a plain one's from the record", () => {
    const sealed = resolveAttachment(record("sealedVoice", { encrypted: true, kind: "voice" }), fileSecret);
    expect(sealed).toMatchObject({ name: "voice.webm", mime: "audio/webm", size: 100, durationMs: 4200, waveform: "AAAA", readable: true });
    // A plain attachment never takes a secret, even one with its id.
    const plain = resolveAttachment(record("sealedVoice", { fileName: "a.webm", mime: "audio/webm", kind: "voice" }), fileSecret);
    expect(plain).toMatchObject({ name: "a.webm", size: 116, secret: undefined, readable: true });
  });

  it("orders notes, videos, images and files, and shows what cannot be opened as a file", () => {
    const attachments = [
      record("doc", { mime: "application/pdf" }),
      record("photo", { mime: "image/jpeg", kind: "image" }),
      record("clip", { mime: "application/octet-stream", kind: "video" }),
      record("webm", { mime: "video/webm", kind: "file" }),
      record("sealedNoKey", { encrypted: true, kind: "image" }),
      record("unknownSealedNote", { encrypted: true, kind: "voice" }),
      record("sealedVoice", { encrypted: true, kind: "voice" }),
      record("videoNote", { mime: "video/webm", kind: "video_note" }),
    ].map((a) => resolveAttachment(a, fileSecret));
    const sorted = sortAttachments(attachments);
    const ids = (list: typeof attachments) => list.map((a) => a.record.id);
    expect(ids(sorted.notes)).toEqual(["sealedVoice", "videoNote"]);
    expect(ids(sorted.videos)).toEqual(["clip", "webm"]);
    expect(ids(sorted.images)).toEqual(["photo"]);
    expect(ids(sorted.files)).toEqual(["doc", "sealedNoKey", "unknownSealedNote"]);
    expect(sorted.files[2]).toMatchObject({ name: "file", size: 116, readable: false });
  });

  it.each<[number | null, number | null, number]>([
    [4000, 1000, 2],
    [500, 1000, 0.6],
    [1200, 900, 4 / 3],
    [900, 1200, 0.75],
    [null, null, 4 / 3],
    [0, 100, 4 / 3],
  ])("draws a single %s × %s picture at the aspect ratio %s", (width, height, aspect) => {
    expect(singleImageAspect(width, height)).toBeCloseTo(aspect, 10);
  });
});

describe("note player helpers", () => {
  it.each<[string | null, number, number[]]>([
    [null, 48, [0.25]],
    ["не base64", 48, [0.25]],
    ["A".repeat(86) + "==", 64, [0.08]],
    ["AP8=", 2, [0.08, 1]],
  ])("draws the waveform %j as %d bars", (waveform, count, levels) => {
    const bars = waveformBars(waveform);
    expect(bars).toHaveLength(count);
    expect([...new Set(bars)]).toEqual(levels);
  });

  it.each<[number, string]>([
    [0, "0:00"],
    [-5000, "0:00"],
    [Number.NaN, "0:00"],
    [499, "0:00"],
    [500, "0:01"],
    [59_600, "1:00"],
    [61_000, "1:01"],
    [3_600_000, "60:00"],
  ])("reads %d ms as %s", (ms, text) => {
    expect(formatClock(ms)).toBe(text);
  });

  it.each<[number, number, number]>([
    [1, 2, 0.5],
    [3, 2, 1],
    [1, 0, 0],
    [1, Number.POSITIVE_INFINITY, 0],
    [Number.NaN, 10, 0],
  ])("puts %d of %d at %d", (position, length, fraction) => {
    expect(fractionOf(position, length)).toBe(fraction);
  });
});
