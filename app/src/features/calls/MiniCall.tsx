import { motion, useDragControls } from "framer-motion";
import { GripHorizontal, Maximize2, Mic, MicOff, MonitorUp, MonitorX, PhoneOff, Video, VideoOff } from "lucide-react";
import { useNow } from "@/hooks/useNow";
import { hangup, screenShareSupported, setCallVolume, setMinimized, stopScreenShare, toggleCamera, toggleMic } from "@/lib/calls";
import type { ActiveCall } from "@/stores/call";
import { Avatar, cn } from "@/ui";
import { callStatus, qualityBadge } from "./call-text";
import { CallControl } from "./CallControl";
import type { CallChatView } from "./chat-data";
import { VideoView } from "./VideoView";

const SPRING = { type: "spring", stiffness: 420, damping: 34 } as const;

/** The minimized call: a floating panel at the bottom right, dragged by its handle. */
export function MiniCall({ active, chat }: { active: ActiveCall; chat: CallChatView | undefined }) {
  const now = useNow(1000);
  const drag = useDragControls();
  const title = chat?.title || "Звонок";
  const remotes = active.participants.filter((p) => !p.isLocal);
  const share = remotes.find((p) => p.screen)?.screen ?? null;
  const remoteSpeaking = remotes.some((p) => p.speaking);
  const activity = remoteSpeaking ? "100%" : active.phase === "connected" ? "35%" : "12%";

  return (
    <motion.div
      role="dialog"
      aria-label={`Звонок: ${title}`}
      data-testid="mini-call"
      drag
      dragListener={false}
      dragControls={drag}
      dragMomentum={false}
      initial={{ opacity: 0, scale: 0.9, y: 20 }}
      animate={{ opacity: 1, scale: 1, y: 0 }}
      exit={{ opacity: 0, scale: 0.9, y: 20 }}
      transition={SPRING}
      className="fixed right-3 bottom-3 z-[70] flex flex-col gap-2 rounded-card bg-[#15131e] p-3 text-white shadow-lift"
      style={{ width: "min(380px, calc(100vw - 24px))" }}
    >
      <div className="flex items-center gap-2">
        <CallControl label="Развернуть звонок" small onClick={() => setMinimized(false)}>
          <Maximize2 size={16} />
        </CallControl>
        <button
          type="button"
          aria-label="Перетащить"
          onPointerDown={(event) => drag.start(event)}
          className="flex h-9 flex-1 cursor-grab touch-none items-center justify-center rounded-full text-white/50 hover:bg-white/8"
        >
          <GripHorizontal size={18} />
        </button>
        <CallControl label="Завершить звонок" small tone="danger" onClick={() => hangup()}>
          <PhoneOff size={16} />
        </CallControl>
      </div>
      {share ? (
        <div className="aspect-video overflow-hidden rounded-2xl bg-black">
          <VideoView track={share} fit="contain" />
        </div>
      ) : null}
      <div className="flex items-center gap-3">
        <span className={cn("flex rounded-full", remoteSpeaking && "ring-2 ring-[#30a46c] ring-offset-2 ring-offset-[#15131e]")}>
          <Avatar id={active.call.doriId} name={chat?.title ?? ""} src={chat?.avatarUrl ?? null} size="sm" />
        </span>
        <div className="min-w-0 flex-1">
          <div className="truncate text-sm font-semibold">{title}</div>
          <div className="truncate text-xs text-white/60">
            {active.call.kind === "video" ? "Видеозвонок" : "Аудиозвонок"} · {callStatus(active, now)}
          </div>
        </div>
        <CallControl label={active.micOn ? "Выключить микрофон" : "Включить микрофон"} small tone={active.micOn ? "dim" : "light"} onClick={() => void toggleMic()}>
          {active.micOn ? <Mic size={16} /> : <MicOff size={16} />}
        </CallControl>
        <CallControl label="Завершить звонок" small tone="danger" wide onClick={() => hangup()}>
          <PhoneOff size={16} />
        </CallControl>
      </div>
      <div className="h-1 overflow-hidden rounded-full bg-white/10">
        <div data-testid="call-activity" className="h-full rounded-full bg-[#30a46c] transition-[width] duration-300" style={{ width: activity }} />
      </div>
      <div className="flex items-center gap-2">
        <input
          type="range"
          min={0}
          max={100}
          value={Math.round(active.volume * 100)}
          aria-label="Громкость собеседников"
          onChange={(event) => setCallVolume(Number(event.target.value) / 100)}
          className="min-w-0 flex-1 accent-[#8b6cff]"
        />
        {screenShareSupported() ? (
          active.screen ? (
            <CallControl label="Остановить демонстрацию" small onClick={() => void stopScreenShare()}>
              <MonitorX size={16} />
            </CallControl>
          ) : (
            <CallControl label="Демонстрация экрана" small onClick={() => setMinimized(false)}>
              <MonitorUp size={16} />
            </CallControl>
          )
        ) : null}
        <CallControl label={active.cameraOn ? "Выключить камеру" : "Включить камеру"} small tone={active.cameraOn ? "dim" : "light"} onClick={() => void toggleCamera()}>
          {active.cameraOn ? <Video size={16} /> : <VideoOff size={16} />}
        </CallControl>
        <span data-testid="quality-badge" className="rounded-full bg-white/12 px-2 py-1 text-xs font-semibold">
          {qualityBadge(active)}
        </span>
      </div>
    </motion.div>
  );
}
