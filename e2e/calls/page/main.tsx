import "./calls.css";
import type { Call, CallKind, DoriDetails, DoriSummary, DoriType } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig, MotionGlobalConfig } from "framer-motion";
import { Track } from "livekit-client";
import { createRoot } from "react-dom/client";
import { keys, type CachedChats } from "@/cache";
import { CallButtons, CallScreen, IncomingCall, OngoingCallBanner } from "@/features/calls";
import { createCallEngine, installCallEngine, mediaSupported, startCall, type CallEngine } from "@/lib/calls";
import { livekit } from "@/lib/calls/livekit";
import { createServices } from "@/lib/services";
import { ScriptedRoom } from "@/lib/testing/scripted-room";
import { createWebPlatform } from "@/platform/web";
import { useCall, type ActiveCall } from "@/stores/call";
import { DEFAULT_SETTINGS } from "@/stores/settings";
import { toast } from "@/ui/toast";
import { Toaster } from "@/ui/Toaster";
import { TooltipProvider } from "@/ui/Tooltip";

// The call screens over the real call engine and a scripted media-server room, for the browser
// suites; never shipped. Tests drive it through `window.callHarness`.

const ME = "0190a000-0000-7000-8000-0000000000a1";
const params = new URLSearchParams(location.search);
// Headless Chromium on a loaded machine can stop advancing the web animations of a page, leaving
// an exiting screen in place; the suites check what the screens show, not how they move.
MotionGlobalConfig.skipAnimations = true;

const queryClient = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
const requests: string[] = [];
let room: ScriptedRoom | null = null;
const streams = new Map<string, MediaStream>();

/** A still picture as a video stream: a colour and a word, repainted so frames keep coming. */
function picture(colour: string, word: string): MediaStream {
  const key = `${colour}:${word}`;
  const known = streams.get(key);
  if (known) return known;
  const canvas = document.createElement("canvas");
  canvas.width = 640;
  canvas.height = 360;
  const paint = () => {
    const g = canvas.getContext("2d")!;
    g.fillStyle = colour;
    g.fillRect(0, 0, 640, 360);
    g.fillStyle = "#ffffff";
    g.font = "bold 64px sans-serif";
    g.textAlign = "center";
    g.fillText(word, 320, 200);
  };
  paint();
  setInterval(paint, 100);
  const stream = canvas.captureStream(10);
  streams.set(key, stream);
  return stream;
}

const chats: DoriSummary[] = [];

function summary(id: string, type: DoriType, title: string): DoriSummary {
  return { ...fixtures.doriSummary, id, type, title, peer: null, lastMessage: null, lastMessageAt: null, unreadCount: 0, lastReadId: null };
}

const answer = (call: Call) => ({ call, url: "wss://media.invalid", token: "scripted" });

const engine: CallEngine = createCallEngine({
  api: {
    state: async () => ({ enabled: true, calls: [] }),
    start: async (doriId: string, kind: CallKind) => {
      requests.push(`start ${doriId} ${kind}`);
      return answer({ id: `call-${doriId}`, doriId, kind, startedBy: ME, startedAt: new Date().toISOString(), participants: [ME] });
    },
    join: async (doriId: string) => {
      requests.push(`join ${doriId}`);
      const running = useCall.getState().ongoing[doriId]!;
      return answer({ ...running, participants: [...running.participants, ME] });
    },
    decline: async (doriId: string) => requests.push(`decline ${doriId}`),
    leave: async (doriId: string) => requests.push(`leave ${doriId}`),
  },
  me: () => ME,
  chat: (doriId) => chats.find((chat) => chat.id === doriId),
  settings: () => ({ ...DEFAULT_SETTINGS, ringtone: false }),
  playTone: () => () => {},
  toast,
  notify: () => {},
  hasFocus: () => true,
  media: async () => ({
    ...livekit,
    createRoom: (options) => {
      room = new ScriptedRoom(options, { identity: `${ME}.harness`, name: "Анна" });
      room.localStreams.set("camera", picture("#3e6bf2", "Я"));
      room.localStreams.set("screen", picture("#0f766e", "мой экран"));
      return room;
    },
    videoCodec: () => "vp8",
  }),
  mediaSupported,
});
installCallEngine(engine);
// The screens read chats through the page's data hooks, which need the page's services; the
// suites seed every chat into the cache, and a chat they leave out fails fast against a closed
// loopback port rather than reaching anything.
createServices(createWebPlatform(), queryClient, {
  apiUrl: "http://127.0.0.1:9",
  wsUrl: "ws://127.0.0.1:9",
  calls: engine,
});

const scripted = () => {
  if (!room) throw new Error("no room yet");
  return room;
};

const harness = {
  requests,
  seedChat(id: string, type: DoriType, title: string, members: { id: string; displayName: string }[] = []) {
    chats.push(summary(id, type, title));
    queryClient.setQueryData<CachedChats>(keys.chats, { chats: [...chats] });
    const details: DoriDetails = {
      ...fixtures.doriDetails,
      ...summary(id, type, title),
      members: members.map((m) => ({ ...fixtures.doriMember, user: { ...fixtures.publicUser, id: m.id, displayName: m.displayName, avatarUrl: null } })),
    };
    queryClient.setQueryData(keys.dori(id), details);
  },
  setEnabled: (enabled: boolean) => useCall.getState().setEnabled(enabled),
  event: (event: Parameters<CallEngine["handleCallEvent"]>[0]) => engine.handleCallEvent(event),
  start: (doriId: string, kind: CallKind) => startCall(doriId, kind),
  join(identity: string, name: string, camera?: string) {
    scripted().join({ identity, name });
    if (camera) scripted().publish(identity, Track.Source.Camera, picture(camera, name));
  },
  share(identity: string, colour: string, audio = false) {
    scripted().publish(identity, Track.Source.ScreenShare, picture(colour, "экран"));
    if (audio) scripted().publish(identity, Track.Source.ScreenShareAudio);
  },
  stopShare: (identity: string) => scripted().unpublish(identity, Track.Source.ScreenShare),
  leave: (identity: string) => scripted().leave(identity),
  speak: (identities: string[]) => scripted().speaking(identities),
  quality: (identity: string, quality: "excellent" | "good" | "poor" | "lost") =>
    scripted().quality(identity, quality as never),
  patchActive: (patch: Partial<ActiveCall>) => useCall.getState().patchActive(patch),
  /** The store without its tracks, which cannot cross into the test. */
  state() {
    const { enabled, ongoing, incoming, active } = useCall.getState();
    return {
      enabled,
      ongoing,
      incoming,
      active: active && {
        ...active,
        participants: active.participants.map((p) => ({ ...p, camera: p.camera !== null, screen: p.screen !== null })),
      },
    };
  },
  screenRequests: () => scripted().localParticipant.requests.filter((r) => r.device === "screen"),
};

declare global {
  interface Window {
    callHarness: typeof harness;
  }
}
window.callHarness = harness;

function Header({ doriId, title }: { doriId: string; title: string }) {
  return (
    <section className="border-b border-line" data-testid={`header-${doriId}`}>
      <div className="flex h-14 items-center gap-2 px-4">
        <span className="flex-1 font-semibold">{title}</span>
        <CallButtons doriId={doriId} />
      </div>
      <OngoingCallBanner doriId={doriId} />
    </section>
  );
}

function Harness() {
  return (
    <QueryClientProvider client={queryClient}>
      <MotionConfig reducedMotion="user">
        <TooltipProvider>
          <main className="min-h-screen bg-bg text-fg">
            {(params.get("headers") ?? "")
              .split(",")
              .filter(Boolean)
              .map((entry) => {
                const [id, title] = entry.split(":") as [string, string];
                return <Header key={id} doriId={id} title={title} />;
              })}
          </main>
          <IncomingCall />
          <CallScreen />
          <Toaster />
        </TooltipProvider>
      </MotionConfig>
    </QueryClientProvider>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);
