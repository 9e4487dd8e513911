import { ConnectionQuality, RoomEvent, Track } from "livekit-client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api-error";
import { DIRECT, GROUP, ME, OTHER_DIRECT, PEER, THIRD, UNKNOWN_CHAT, answerFor, callIn, engineFixture } from "./engine-fixture";
import { PROVISIONAL_CALL_ID, RING_TIMEOUT_MS } from "./engine";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-01-01T10:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("placing a call", () => {
  it("refuses while another call is active, with the busy text and no request", async () => {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    f.api.start.mockClear();
    await f.engine.startCall(GROUP, "video");
    await f.engine.joinCall(callIn(OTHER_DIRECT), false);
    expect(f.toasts).toEqual([
      ["Сначала завершите текущий звонок", "info"],
      ["Сначала завершите текущий звонок", "info"],
    ]);
    expect(f.api.start).not.toHaveBeenCalled();
    expect(f.api.join).not.toHaveBeenCalled();
    expect(f.state().active?.call.doriId).toBe(DIRECT);
  });

  it("refuses a second start made while the first still waits for the server", async () => {
    const f = engineFixture();
    const first = f.engine.startCall(DIRECT, "audio");
    const second = f.engine.startCall(DIRECT, "audio");
    await Promise.all([first, second]);
    expect(f.api.start).toHaveBeenCalledTimes(1);
    expect(f.toasts).toEqual([["Сначала завершите текущий звонок", "info"]]);
  });

  it("on a device that cannot call says so and sends nothing, for a start and for an answer", async () => {
    const f = engineFixture({ supported: false });
    await f.engine.startCall(DIRECT, "audio");
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(GROUP) });
    await f.engine.joinCall(f.state().incoming!, false);
    expect(f.toasts).toEqual([
      ["Звонки не поддерживаются на этом устройстве", "error"],
      ["Звонки не поддерживаются на этом устройстве", "error"],
    ]);
    expect(f.api.start).not.toHaveBeenCalled();
    expect(f.api.join).not.toHaveBeenCalled();
    expect(f.state().incoming).toBeNull();
    expect(f.state().active).toBeNull();
  });

  it("joins the call already running in the chat instead of starting one", async () => {
    const f = engineFixture();
    f.engine.handleCallEvent({ type: "call.updated", call: callIn(GROUP, { kind: "video", participants: [PEER] }) });
    await f.engine.startCall(GROUP, "video");
    expect(f.api.start).not.toHaveBeenCalled();
    expect(f.api.join).toHaveBeenCalledWith(GROUP);
    expect(f.room().localParticipant.requests.map((r) => r.device)).toEqual(["microphone", "camera"]);
    // Somebody was already there, so the clock runs from joining and nothing rings.
    expect(f.state().active).toMatchObject({ phase: "connected", connectedAt: Date.now(), cameraOn: true });
    expect(f.playing()).toEqual([]);
  });

  it("shows the provisional record until the server answers, then the server's", async () => {
    const f = engineFixture();
    let answer!: (value: ReturnType<typeof answerFor>) => void;
    f.api.start.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const started = f.engine.startCall(DIRECT, "video");
    expect(f.state().active).toMatchObject({
      call: { id: PROVISIONAL_CALL_ID, doriId: DIRECT, kind: "video", startedBy: ME, startedAt: "2025-01-01T10:00:00.000Z", participants: [] },
      phase: "connecting",
      connectedAt: null,
      minimized: false,
      micOn: true,
      cameraOn: true,
      screen: null,
      audioBlocked: false,
      pinned: null,
      volume: 1,
    });
    answer(answerFor(DIRECT, "video"));
    await started;
    expect(f.room().connects).toEqual([{ url: "wss://media.invalid", token: "token-d1" }]);
    expect(f.state().active?.call.id).not.toBe(PROVISIONAL_CALL_ID);
    expect(f.state().active?.phase).toBe("ringing");
    expect(f.room().startAudioCalls).toBe(1);
  });
});

describe("ringing out", () => {
  it("gives up on an unanswered direct call at 45 s: the text, the hang-up tone and the leave request", async () => {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    expect(f.playing()).toEqual(["ringback"]);
    vi.advanceTimersByTime(RING_TIMEOUT_MS - 1);
    expect(f.state().active?.phase).toBe("ringing");
    vi.advanceTimersByTime(1);
    expect(f.toasts).toEqual([["Абонент не ответил", "info"]]);
    expect(f.tones.map((t) => t.kind)).toEqual(["ringback", "hangup"]);
    expect(f.playing()).toEqual([]);
    expect(f.api.leave).toHaveBeenCalledExactlyOnceWith(DIRECT);
    expect(f.state().active).toBeNull();
    expect(f.room().disconnects).toBe(1);
  });

  it("keeps a group call open at 45 s, still ringing, with only the ringback stopped", async () => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    vi.advanceTimersByTime(RING_TIMEOUT_MS);
    expect(f.playing()).toEqual([]);
    expect(f.toasts).toEqual([]);
    expect(f.api.leave).not.toHaveBeenCalled();
    expect(f.state().active?.phase).toBe("ringing");
  });

  it("keeps ringing while only the user's own other device is in the room, and connects when someone else comes", async () => {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    f.room().join({ identity: `${ME}.phone`, name: "Анна" });
    expect(f.state().active?.phase).toBe("ringing");
    expect(f.state().active?.participants.map((p) => p.userId)).toEqual([ME, ME]);
    vi.advanceTimersByTime(10_000);
    f.room().join({ identity: `${PEER}.laptop`, name: "Борис" });
    expect(f.state().active).toMatchObject({ phase: "connected", connectedAt: Date.now() });
    expect(f.playing()).toEqual([]);
    // The ring timer went with the answer.
    vi.advanceTimersByTime(RING_TIMEOUT_MS);
    expect(f.toasts).toEqual([]);
    expect(f.state().active?.phase).toBe("connected");
  });

  it("says when the other side of a direct call declines, and keeps the call until the server ends it", async () => {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    const callId = f.state().active!.call.id;
    f.engine.handleCallEvent({ type: "call.declined", doriId: DIRECT, callId, userId: PEER });
    expect(f.toasts).toEqual([["Собеседник отклонил звонок", "info"]]);
    expect(f.state().active).not.toBeNull();
    f.engine.handleCallEvent({ type: "call.ended", doriId: DIRECT, callId });
    expect(f.state().active).toBeNull();
    expect(f.tones.map((t) => t.kind)).toEqual(["ringback", "hangup"]);
    expect(f.api.leave).not.toHaveBeenCalled();
  });
});

describe("failures while entering a call", () => {
  it("a refused start tears down with the server's text and sends no leave", async () => {
    const f = engineFixture();
    f.api.start.mockRejectedValueOnce(new ApiError({ status: 503, code: "calls_unavailable", message: "no media server" }));
    await f.engine.startCall(DIRECT, "audio");
    expect(f.toasts).toEqual([["Звонки на этом сервере не настроены", "error"]]);
    expect(f.state().active).toBeNull();
    expect(f.api.leave).not.toHaveBeenCalled();
    expect(f.rooms).toHaveLength(0);
  });

  it.each([
    ["start", (f: ReturnType<typeof engineFixture>) => f.engine.startCall(DIRECT, "audio")],
    ["join", (f: ReturnType<typeof engineFixture>) => f.engine.joinCall(callIn(DIRECT), false)],
  ])("a media connection that fails after the %s was accepted still tells the server the user left", async (_, enter) => {
    const f = engineFixture();
    f.script.room = (room) => (room.connectFailure = new Error("could not establish signal connection"));
    await enter(f);
    expect(f.toasts).toEqual([["Что-то пошло не так", "error"]]);
    expect(f.api.leave).toHaveBeenCalledExactlyOnceWith(DIRECT);
    expect(f.state().active).toBeNull();
    expect(f.playing()).toEqual([]);
  });

  it("a media library that fails to load tears down with its text and tells the server the user left", async () => {
    const f = engineFixture({ mediaFailure: new Error("Importing a module script failed.") });
    await f.engine.startCall(DIRECT, "audio");
    expect(f.toasts).toEqual([["Что-то пошло не так", "error"]]);
    expect(f.api.leave).toHaveBeenCalledExactlyOnceWith(DIRECT);
    expect(f.rooms).toHaveLength(0);
    expect(f.state().active).toBeNull();
  });

  it.each(["start", "join"] as const)(
    "a hang-up while the %s is on its way leaves at once and again once the server has placed the user, connecting nothing",
    async (how) => {
      const f = engineFixture();
      let answer!: (value: ReturnType<typeof answerFor>) => void;
      const late = () => new Promise<ReturnType<typeof answerFor>>((resolve) => (answer = resolve));
      const log: string[] = [];
      f.api.leave.mockImplementation(async () => void log.push("leave"));
      if (how === "start") f.api.start.mockImplementationOnce(late);
      else f.api.join.mockImplementationOnce(late);
      const entered = how === "start" ? f.engine.startCall(DIRECT, "audio") : f.engine.joinCall(callIn(DIRECT), false);
      f.engine.hangup();
      log.push("answer");
      answer(answerFor(DIRECT));
      await entered;
      // The first leave may reach the server before the call it leaves exists; the last comes after.
      expect(log).toEqual(["leave", "answer", "leave"]);
      expect(f.rooms).toHaveLength(0);
      expect(f.toasts).toEqual([]);
      expect(f.state().active).toBeNull();
    },
  );

  it("a late answer of a call hung up does not leave the call the user has started again in that chat", async () => {
    const f = engineFixture();
    let answer!: (value: ReturnType<typeof answerFor>) => void;
    f.api.start.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const first = f.engine.startCall(DIRECT, "audio");
    f.engine.hangup();
    const second = f.engine.startCall(DIRECT, "audio");
    answer(answerFor(DIRECT));
    await Promise.all([first, second]);
    expect(f.api.leave).toHaveBeenCalledTimes(1);
    expect(f.state().active?.phase).toBe("ringing");
  });

  it("a microphone that cannot be opened shows its text and the call goes on", async () => {
    const f = engineFixture();
    f.script.room = (room) => room.localParticipant.failNext.set("microphone", Object.assign(new Error("busy"), { name: "NotReadableError" }));
    await f.engine.startCall(DIRECT, "video");
    expect(f.toasts).toEqual([["Устройство занято другим приложением", "error"]]);
    expect(f.state().active).toMatchObject({ micOn: false, cameraOn: true, phase: "ringing" });
  });
});

describe("a connected room", () => {
  async function connected() {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    const peer = f.room().join({ identity: `${PEER}.laptop`, name: "Борис" });
    return { ...f, peer };
  }

  it("goes to reconnecting and back while the room reconnects", async () => {
    const f = await connected();
    f.room().reconnecting();
    expect(f.state().active?.phase).toBe("reconnecting");
    f.room().reconnected();
    expect(f.state().active?.phase).toBe("connected");
  });

  it("a call that never connected goes back to ringing after a reconnection", async () => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    f.room().reconnecting();
    expect(f.state().active?.phase).toBe("reconnecting");
    f.room().reconnected();
    expect(f.state().active?.phase).toBe("ringing");
  });

  it("a room the media server drops for good ends the call with its text, no tone and no request", async () => {
    const f = await connected();
    f.room().drop();
    expect(f.state().active).toBeNull();
    expect(f.toasts).toEqual([["Звонок завершён", "info"]]);
    expect(f.tones.map((t) => t.kind)).toEqual(["ringback"]);
    expect(f.api.leave).not.toHaveBeenCalled();
  });

  it("hanging up plays the hang-up tone, sends leave, and the room's own disconnection adds no toast", async () => {
    const f = await connected();
    const room = f.room();
    f.engine.hangup();
    expect(room.disconnects).toBe(1);
    expect(room.listenerCount()).toBe(0);
    expect(f.toasts).toEqual([]);
    expect(f.tones.at(-1)?.kind).toBe("hangup");
    expect(f.api.leave).toHaveBeenCalledExactlyOnceWith(DIRECT);
  });

  it("builds the participants, local first, with their tracks, speaking and quality", async () => {
    const f = await connected();
    const camera = f.room().publish(`${PEER}.laptop`, Track.Source.Camera);
    const screen = f.room().publish(`${PEER}.laptop`, Track.Source.ScreenShare);
    f.room().publish(`${PEER}.laptop`, Track.Source.ScreenShareAudio);
    f.room().speaking([`${PEER}.laptop`]);
    f.room().quality(`${ME}.this-device`, ConnectionQuality.Poor);
    expect(f.state().active?.participants).toEqual([
      expect.objectContaining({ identity: `${ME}.this-device`, userId: ME, name: "Анна", isLocal: true, micOn: true, speaking: false, camera: null, quality: "poor" }),
      expect.objectContaining({ identity: `${PEER}.laptop`, userId: PEER, isLocal: false, micOn: false, speaking: true, camera, screen, screenHasAudio: true, quality: "good" }),
    ]);
  });

  it("forgets a pinned participant who leaves", async () => {
    const f = await connected();
    f.engine.setPinned(`${PEER}.laptop`);
    expect(f.state().active?.pinned).toBe(`${PEER}.laptop`);
    f.room().leave(`${PEER}.laptop`);
    expect(f.state().active?.pinned).toBeNull();
  });

  it("plays each remote audio track through its own hidden element, removed when it goes and at the end", async () => {
    const f = await connected();
    f.settings.devices = { microphone: null, camera: null, speaker: "speaker-2" };
    const sinks: string[] = [];
    HTMLMediaElement.prototype.setSinkId = async function (id: string) {
      sinks.push(id);
    };
    f.room().publish(`${PEER}.laptop`, Track.Source.Microphone);
    f.room().publish(`${PEER}.laptop`, Track.Source.ScreenShareAudio);
    const keys = () => [...document.querySelectorAll<HTMLElement>("[data-call-audio]")].map((e) => e.dataset.callAudio);
    expect(keys()).toEqual([`${PEER}.laptop:${PEER}.laptop-microphone`, `${PEER}.laptop:${PEER}.laptop-screen_share_audio`]);
    expect(sinks).toEqual(["speaker-2", "speaker-2"]);
    f.room().unpublish(`${PEER}.laptop`, Track.Source.Microphone);
    expect(keys()).toEqual([`${PEER}.laptop:${PEER}.laptop-screen_share_audio`]);
    f.engine.hangup();
    expect(keys()).toEqual([]);
    delete (HTMLMediaElement.prototype as { setSinkId?: unknown }).setSinkId;
  });

  it("shows blocked audio and asks the room again on request", async () => {
    const f = await connected();
    f.room().blockAudio(true);
    expect(f.state().active?.audioBlocked).toBe(true);
    f.room().canPlaybackAudio = true;
    await f.engine.enableAudioPlayback();
    expect(f.room().startAudioCalls).toBe(2);
    expect(f.state().active?.audioBlocked).toBe(false);
  });

  it("toggles the microphone and camera, showing a device failure as its text", async () => {
    const f = await connected();
    await f.engine.toggleMic();
    expect(f.state().active?.micOn).toBe(false);
    f.room().localParticipant.failNext.set("camera", Object.assign(new Error("denied"), { name: "NotAllowedError" }));
    await f.engine.toggleCamera();
    expect(f.state().active?.cameraOn).toBe(false);
    await f.engine.toggleCamera();
    expect(f.state().active?.cameraOn).toBe(true);
    expect(f.toasts).toEqual([["Нет доступа к микрофону или камере. Разрешите его в настройках системы", "error"]]);
  });

  it("a room event of a room already replaced changes nothing", async () => {
    const f = await connected();
    const old = f.room();
    f.engine.hangup();
    await f.engine.startCall(GROUP, "audio");
    old.emit(RoomEvent.Disconnected);
    old.emit(RoomEvent.ParticipantConnected, { identity: "x", setVolume: () => {} });
    expect(f.state().active?.call.doriId).toBe(GROUP);
    expect(f.toasts).toEqual([]);
  });
});

describe("volume", () => {
  it.each([
    [1.3, 1],
    [-0.2, 0],
    [0.5, 0.5],
    [Number.NaN, 0],
  ])("setCallVolume(%s) stores %s and sets voice and shared audio of everyone else to it", async (value, stored) => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    const peer = f.room().join({ identity: `${PEER}.laptop` });
    f.engine.setCallVolume(value);
    expect(f.state().active?.volume).toBe(stored);
    expect(peer.volumes).toEqual([
      [stored, Track.Source.Microphone],
      [stored, Track.Source.ScreenShareAudio],
    ]);
  });

  it("a participant who joins after the volume was set is heard at it", async () => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    const early = f.room().join({ identity: `${PEER}.laptop` });
    expect(early.volumes).toEqual([]);
    f.engine.setCallVolume(0.5);
    const late = f.room().join({ identity: `${THIRD}.phone` });
    expect(late.volumes).toEqual([[0.5, undefined]]);
  });
});

describe("screen sharing", () => {
  it("publishes the chosen quality and remembers it while the share lasts", async () => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    await f.engine.startScreenShare({ quality: "1440p", fps: 30, audio: true });
    const request = f.room().localParticipant.requests.at(-1)!;
    expect(request).toMatchObject({
      device: "screen",
      enabled: true,
      capture: { resolution: { width: 2560, height: 1440, frameRate: 30 }, audio: true },
      publish: { screenShareEncoding: { maxBitrate: 8_000_000, maxFramerate: 30 } },
    });
    expect(f.state().active?.screen).toEqual({ quality: "1440p", fps: 30, audio: true });
    await f.engine.stopScreenShare();
    expect(f.state().active?.screen).toBeNull();
  });

  it.each([
    ["a cancelled picker says nothing", "NotAllowedError", []],
    ["any other failure says so", "NotReadableError", [["Не удалось начать демонстрацию экрана", "error"]]],
  ])("%s", async (_, name, toasts) => {
    const f = engineFixture();
    await f.engine.startCall(GROUP, "audio");
    f.room().localParticipant.failNext.set("screen", Object.assign(new Error("no"), { name }));
    await f.engine.startScreenShare({ quality: "720p", fps: 30, audio: false });
    expect(f.toasts).toEqual(toasts);
    expect(f.state().active?.screen).toBeNull();
  });
});

describe("the media library", () => {
  it("is not asked for by the calls state, a ring or a decline, only by entering a call", async () => {
    const f = engineFixture();
    await f.engine.refreshCalls();
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(GROUP) });
    f.engine.declineCall(callIn(GROUP));
    expect(f.mediaLoads()).toBe(0);
    await f.engine.startCall(DIRECT, "audio");
    expect(f.mediaLoads()).toBeGreaterThan(0);
    expect(f.rooms).toHaveLength(1);
  });
});

describe("ringing in", () => {
  it("shows the card, rings, and notifies when the window is in the background", () => {
    const f = engineFixture({ focused: false });
    const call = callIn(DIRECT, { kind: "video" });
    f.engine.handleCallEvent({ type: "call.ring", call });
    expect(f.state().incoming).toEqual(call);
    expect(f.state().ongoing[DIRECT]).toEqual(call);
    expect(f.playing()).toEqual(["ringtone"]);
    expect(f.notifications).toEqual([["Борис", "Входящий видеозвонок"]]);
  });

  it("with the ringtone off shows the card silently; in the foreground no notification", () => {
    const f = engineFixture({ settings: { ringtone: false } });
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(UNKNOWN_CHAT) });
    expect(f.state().incoming?.doriId).toBe(UNKNOWN_CHAT);
    expect(f.tones).toEqual([]);
    expect(f.notifications).toEqual([]);
  });

  it("an unknown chat notifies under the product's name", () => {
    const f = engineFixture({ focused: false });
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(UNKNOWN_CHAT) });
    expect(f.notifications).toEqual([["vexo chat", "Входящий звонок"]]);
  });

  it("a call the user started rings nothing on their other devices", () => {
    const f = engineFixture({ focused: false });
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(DIRECT, { startedBy: ME }) });
    expect(f.state().incoming).toBeNull();
    expect(f.state().ongoing[DIRECT]).toBeDefined();
    expect(f.tones).toEqual([]);
    expect(f.notifications).toEqual([]);
  });

  it.each([
    ["a known chat", GROUP, "Входящий звонок: Команда"],
    ["a chat missing from the list", UNKNOWN_CHAT, "Входящий звонок: чат"],
  ])("during a call elsewhere, a ring from %s is only announced", async (_, doriId, text) => {
    const f = engineFixture();
    await f.engine.startCall(DIRECT, "audio");
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(doriId) });
    expect(f.toasts).toEqual([[text, "info"]]);
    expect(f.state().incoming).toBeNull();
    expect(f.playing()).toEqual(["ringback"]);
  });

  it("a second ring from another chat leaves the ringing card in place and announces the newcomer", () => {
    const f = engineFixture();
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(DIRECT) });
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(OTHER_DIRECT) });
    expect(f.state().incoming?.doriId).toBe(DIRECT);
    expect(f.toasts).toEqual([["Входящий звонок: Вера", "info"]]);
    expect(f.playing()).toEqual(["ringtone"]);
    expect(Object.keys(f.state().ongoing).sort()).toEqual([DIRECT, OTHER_DIRECT].sort());
    expect(f.api.decline).not.toHaveBeenCalled();
  });

  it.each([
    { how: "starting a call", enter: (f: ReturnType<typeof engineFixture>) => f.engine.startCall(DIRECT, "audio") },
    { how: "joining another chat's call", enter: (f: ReturnType<typeof engineFixture>) => f.engine.joinCall(callIn(GROUP, { participants: [] }), false) },
  ])("$how declines a card still ringing from another chat, whose time-out then leaves the call ringing", async ({ enter }) => {
    const f = engineFixture();
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(OTHER_DIRECT) });
    vi.advanceTimersByTime(10_000);
    await enter(f);
    expect(f.state().incoming).toBeNull();
    expect(f.api.decline).toHaveBeenCalledExactlyOnceWith(OTHER_DIRECT);
    expect(f.state().active?.phase).toBe("ringing");
    const tones = f.playing();
    // Past the card's own 45 s, short of the call's.
    vi.advanceTimersByTime(RING_TIMEOUT_MS - 5_000);
    expect(f.playing()).toEqual(tones);
    expect(f.state().active?.phase).toBe("ringing");
  });

  it("a card left alone disappears after 45 s with no decline, and the call stays joinable", () => {
    const f = engineFixture();
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(DIRECT) });
    vi.advanceTimersByTime(RING_TIMEOUT_MS);
    expect(f.state().incoming).toBeNull();
    expect(f.playing()).toEqual([]);
    expect(f.api.decline).not.toHaveBeenCalled();
    expect(f.state().ongoing[DIRECT]).toBeDefined();
  });

  it("answered on another device (call.updated lists the user) removes the card and stops the ringtone", () => {
    const f = engineFixture();
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(GROUP) });
    f.engine.handleCallEvent({ type: "call.updated", call: callIn(GROUP, { participants: [PEER, THIRD] }) });
    expect(f.state().incoming?.participants).toEqual([PEER, THIRD]);
    expect(f.playing()).toEqual(["ringtone"]);
    f.engine.handleCallEvent({ type: "call.updated", call: callIn(GROUP, { participants: [PEER, ME] }) });
    expect(f.state().incoming).toBeNull();
    expect(f.playing()).toEqual([]);
    // Its timer went with it.
    vi.advanceTimersByTime(RING_TIMEOUT_MS);
    expect(f.state().ongoing[GROUP]?.participants).toEqual([PEER, ME]);
  });

  it("declined on another device dismisses the card; declined here sends the request", () => {
    const f = engineFixture();
    const call = callIn(DIRECT);
    f.engine.handleCallEvent({ type: "call.ring", call });
    f.engine.handleCallEvent({ type: "call.declined", doriId: DIRECT, callId: call.id, userId: ME });
    expect(f.state().incoming).toBeNull();
    expect(f.api.decline).not.toHaveBeenCalled();
    f.engine.handleCallEvent({ type: "call.ring", call });
    f.engine.declineCall(call);
    expect(f.state().incoming).toBeNull();
    expect(f.playing()).toEqual([]);
    expect(f.api.decline).toHaveBeenCalledExactlyOnceWith(DIRECT);
  });

  it("answering stops the ringtone and joins with or without the camera", async () => {
    const f = engineFixture();
    const call = callIn(DIRECT, { kind: "video" });
    f.engine.handleCallEvent({ type: "call.ring", call });
    await f.engine.joinCall(call, false);
    expect(f.playing()).toEqual([]);
    expect(f.state().incoming).toBeNull();
    expect(f.api.join).toHaveBeenCalledWith(DIRECT);
    expect(f.room().localParticipant.requests.map((r) => r.device)).toEqual(["microphone"]);
    expect(f.state().active).toMatchObject({ phase: "connected", cameraOn: false });
  });

  it("call.ended dismisses the ringing card and forgets the running call", () => {
    const f = engineFixture();
    const call = callIn(DIRECT);
    f.engine.handleCallEvent({ type: "call.ring", call });
    f.engine.handleCallEvent({ type: "call.ended", doriId: DIRECT, callId: call.id });
    expect(f.state().incoming).toBeNull();
    expect(f.state().ongoing).toEqual({});
    expect(f.playing()).toEqual([]);
  });
});

describe("the calls state", () => {
  it("refresh stores what the server says; a failed refresh keeps it", async () => {
    const f = engineFixture();
    f.api.state.mockResolvedValueOnce({ enabled: true, calls: [callIn(GROUP)] });
    await f.engine.refreshCalls();
    expect(f.state().enabled).toBe(true);
    expect(Object.keys(f.state().ongoing)).toEqual([GROUP]);
    f.api.state.mockRejectedValueOnce(new ApiError({ status: 0, code: "network", message: "offline" }));
    await f.engine.refreshCalls();
    expect(f.state().enabled).toBe(true);
    expect(Object.keys(f.state().ongoing)).toEqual([GROUP]);
  });

  it("reset forgets everything: the card, the call and its room, the running calls", async () => {
    const f = engineFixture();
    await f.engine.refreshCalls();
    await f.engine.startCall(DIRECT, "audio");
    f.engine.handleCallEvent({ type: "call.ring", call: callIn(GROUP) });
    await f.engine.resetCalls();
    expect(f.state()).toMatchObject({ enabled: false, ongoing: {}, incoming: null, active: null });
    expect(f.room().disconnects).toBe(1);
    expect(f.playing()).toEqual([]);
  });
});
