import type { Call, CallJoinResponse, CallKind } from "@vexo/shared";
import { vi } from "vitest";
import type { ToneKind } from "@/lib/tones";
import { ScriptedRoom } from "@/lib/testing/scripted-room";
import { useCall } from "@/stores/call";
import { DEFAULT_SETTINGS } from "@/stores/settings";
import type { ToastTone } from "@/ui/toast";
import { createCallEngine, type CallChat } from "./engine";
import { livekit } from "./livekit";

// One engine over a scripted room, a recorded server and recorded tones, toasts and
// notifications.

export const ME = "0190a000-0000-7000-8000-0000000000a1";
export const PEER = "0190a000-0000-7000-8000-0000000000b2";
export const THIRD = "0190a000-0000-7000-8000-0000000000c3";
export const DIRECT = "0190a000-0000-7000-8000-0000000000d1";
export const GROUP = "0190a000-0000-7000-8000-0000000000d2";
export const OTHER_DIRECT = "0190a000-0000-7000-8000-0000000000d3";
export const UNKNOWN_CHAT = "0190a000-0000-7000-8000-0000000000d9";

export function callIn(doriId: string, overrides: Partial<Call> = {}): Call {
  return {
    id: "0190a000-0000-7000-8000-00000000c0" + doriId.slice(-2),
    doriId,
    kind: "audio",
    startedBy: PEER,
    startedAt: "2025-01-01T10:00:00Z",
    participants: [PEER],
    ...overrides,
  };
}

export function answerFor(doriId: string, kind: CallKind = "audio", participants: string[] = [ME]): CallJoinResponse {
  return {
    call: callIn(doriId, { kind, startedBy: ME, participants }),
    url: "wss://media.invalid",
    token: `token-${doriId.slice(-2)}`,
  };
}

interface FixtureOptions {
  supported?: boolean;
  focused?: boolean;
  settings?: Partial<typeof DEFAULT_SETTINGS>;
  /** The media library's chunk fails to load with this. */
  mediaFailure?: Error;
}

export function engineFixture(options: FixtureOptions = {}) {
  useCall.setState({ enabled: false, ongoing: {}, incoming: null, active: null });
  const chats: Record<string, CallChat> = {
    [DIRECT]: { type: "direct", title: "Борис" },
    [GROUP]: { type: "group", title: "Команда" },
    [OTHER_DIRECT]: { type: "direct", title: "Вера" },
  };
  const api = {
    state: vi.fn(async () => ({ enabled: true, calls: [] as Call[] })),
    start: vi.fn(async (doriId: string, kind: CallKind) => answerFor(doriId, kind)),
    join: vi.fn(async (doriId: string) => answerFor(doriId, "audio", [PEER, ME])),
    decline: vi.fn(async (_doriId: string) => undefined),
    leave: vi.fn(async (_doriId: string) => undefined),
  };
  const rooms: ScriptedRoom[] = [];
  const tones: { kind: ToneKind; stopped: boolean }[] = [];
  const toasts: [string, ToastTone][] = [];
  const notifications: [string, string][] = [];
  const settings = { ...structuredClone(DEFAULT_SETTINGS), ...options.settings };
  let focused = options.focused ?? true;
  let mediaLoads = 0;
  /** Scripts each room as the engine makes it. */
  const script: { room: (room: ScriptedRoom) => void } = { room: () => {} };
  const engine = createCallEngine({
    api,
    me: () => ME,
    chat: (doriId) => chats[doriId],
    settings: () => settings,
    playTone: (kind) => {
      const tone = { kind, stopped: false };
      tones.push(tone);
      return () => {
        tone.stopped = true;
      };
    },
    toast: (message, tone) => toasts.push([message, tone]),
    notify: (title, body) => notifications.push([title, body]),
    hasFocus: () => focused,
    media: async () => {
      mediaLoads += 1;
      if (options.mediaFailure) throw options.mediaFailure;
      return {
        ...livekit,
        createRoom: (roomOptions) => {
          const room = new ScriptedRoom(roomOptions, { identity: `${ME}.this-device`, name: "Анна" });
          rooms.push(room);
          script.room(room);
          return room;
        },
        videoCodec: () => "vp9",
      };
    },
    mediaSupported: () => options.supported ?? true,
  });
  return {
    engine,
    api,
    rooms,
    room: () => rooms[rooms.length - 1]!,
    script,
    tones,
    /** Tones still sounding. */
    playing: () => tones.filter((t) => !t.stopped && (t.kind === "ringtone" || t.kind === "ringback")).map((t) => t.kind),
    toasts,
    notifications,
    settings,
    state: () => useCall.getState(),
    /** How often the engine asked for the media library. */
    mediaLoads: () => mediaLoads,
    setFocused: (value: boolean) => {
      focused = value;
    },
  };
}
