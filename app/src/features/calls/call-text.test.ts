import { describe, expect, it } from "vitest";
import { plural } from "@/lib/format";
import type { CallParticipant } from "@/stores/call";
import { chooseStage, gridColumns } from "./call-layout";
import { callStatus, formatCallClock, participantName, qualityBadge, shareLine } from "./call-text";
import { readScreenShareChoice, SCREEN_SHARE_KEY, writeScreenShareChoice } from "./screen-share-choice";

const track = { attach: (e: HTMLMediaElement) => e, detach: (e: HTMLMediaElement) => e };
const person = (identity: string, change: Partial<CallParticipant> = {}): CallParticipant => ({
  identity,
  userId: identity.split(".")[0]!,
  name: identity,
  isLocal: false,
  speaking: false,
  micOn: true,
  camera: null,
  screen: null,
  screenHasAudio: false,
  quality: "good",
  ...change,
});

describe("the call clock", () => {
  it.each([
    [0, "0:00"],
    [65, "1:05"],
    [599.9, "9:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [-12, "0:00"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatCallClock(seconds)).toBe(text);
  });

  it.each([
    ["connecting", null, "Соединение…"],
    ["reconnecting", 0, "Переподключение…"],
    ["ringing", null, "Вызов…"],
    ["connected", null, "На связи"],
    ["connected", 1_000_000, "1:02:05"],
  ] as const)("the status of a %s call (connected at %s) reads %s", (phase, connectedAt, text) => {
    expect(callStatus({ phase, connectedAt }, 1_000_000 + 3_725_400)).toBe(text);
  });
});

describe("names and labels", () => {
  it("calls the local participant Вы, others by their member name, else by the server's name", () => {
    const members = new Map([["u2", "Борис"]]);
    const name = (p: CallParticipant) => participantName(p, (id) => members.get(id));
    expect(name(person("u1.a", { isLocal: true }))).toBe("Вы");
    expect(name(person("u2.b"))).toBe("Борис");
    expect(name(person("u3.c", { name: "Гость" }))).toBe("Гость");
  });

  it.each([
    [{ quality: "2160p", fps: 30, audio: true }, "Вы показываете экран · 2160p, 30 к/с, со звуком", "4K"],
    [{ quality: "1440p", fps: 60, audio: false }, "Вы показываете экран · 2K, 60 к/с", "2K"],
    [{ quality: "1080p", fps: 30, audio: false }, "Вы показываете экран · 1080p, 30 к/с", "Full HD"],
    [{ quality: "720p", fps: 60, audio: true }, "Вы показываете экран · 720p, 60 к/с, со звуком", "HD"],
  ] as const)("a share of %o reads %s, badge %s", (screen, line, badge) => {
    expect(shareLine(screen)).toBe(line);
    expect(qualityBadge({ screen, cameraOn: false, participants: [] })).toBe(badge);
  });

  it.each([
    ["a remote share", [person("u2.b", { screen: track })], false, "Экран"],
    ["the camera on", [], true, "HD"],
    ["sound only", [], false, "HiFi"],
  ])("without a share of its own the badge names %s", (_, participants, cameraOn, badge) => {
    expect(qualityBadge({ screen: null, cameraOn, participants })).toBe(badge);
  });

  it.each([
    [1, "участник"],
    [2, "участника"],
    [5, "участников"],
    [11, "участников"],
    [21, "участник"],
    [22, "участника"],
    [111, "участников"],
  ])("%s reads %s", (count, word) => {
    expect(plural(count, "участник", "участника", "участников")).toBe(word);
  });
});

describe("layout", () => {
  it.each([
    [1, 1, 1],
    [2, 2, 1],
    [4, 2, 1],
    [5, 3, 2],
    [9, 3, 2],
    [10, 4, 3],
  ])("%s participants: %s columns, %s on a narrow window", (count, wide, narrow) => {
    expect(gridColumns(count, false)).toBe(wide);
    expect(gridColumns(count, true)).toBe(narrow);
  });

  it("stages the pinned participant, else the first screen, else nothing; a pinned one who left falls back", () => {
    const sharing = person("u3.c", { screen: track });
    const camera = person("u2.b", { camera: track });
    const all = [person("u1.a", { isLocal: true }), camera, sharing];
    expect(chooseStage(all, null)).toMatchObject({ participant: sharing, isScreen: true });
    expect(chooseStage(all, "u2.b")).toMatchObject({ participant: camera, isScreen: false, track });
    expect(chooseStage(all, "gone.x")?.participant).toBe(sharing);
    expect(chooseStage(all.slice(0, 2), "gone.x")).toBeNull();
  });
});

describe("the remembered share choice", () => {
  it.each([
    [null, { quality: "1080p", fps: 30, audio: true }],
    ["not json", { quality: "1080p", fps: 30, audio: true }],
    [JSON.stringify({ quality: "8k", fps: 60, audio: false }), { quality: "1080p", fps: 60, audio: false }],
    [JSON.stringify({ quality: "2160p", fps: "60", audio: 0 }), { quality: "2160p", fps: 30, audio: true }],
    [JSON.stringify({ quality: "720p" }), { quality: "720p", fps: 30, audio: true }],
  ])("%s reads as %o", (stored, choice) => {
    if (stored === null) localStorage.removeItem(SCREEN_SHARE_KEY);
    else localStorage.setItem(SCREEN_SHARE_KEY, stored);
    expect(readScreenShareChoice()).toEqual(choice);
  });

  it("reads back what was written", () => {
    writeScreenShareChoice({ quality: "1440p", fps: 60, audio: false });
    expect(readScreenShareChoice()).toEqual({ quality: "1440p", fps: 60, audio: false });
  });
});
