import { lazyScreen } from "@/ui/lazy-screen";

// The note and video players load with the first conversation (Conversation preloads them);
// until then a frame of each player's size holds its place.

const players = () => import("./NotePlayers");

export const preloadPlayers = () => players().catch(() => {});

export const VoiceNote = lazyScreen(
  () => players().then((module) => module.VoiceNote),
  () => <div className="h-12 w-[260px] max-w-full" aria-busy="true" />,
);

export const VideoNote = lazyScreen(
  () => players().then((module) => module.VideoNote),
  () => <div className="size-[220px] rounded-full bg-black md:size-[240px]" aria-busy="true" />,
);

export const VideoPlayer = lazyScreen(
  () => players().then((module) => module.VideoPlayer),
  () => <div className="aspect-video rounded-xl bg-black/85" style={{ width: "min(360px, 70vw)" }} aria-busy="true" />,
);
