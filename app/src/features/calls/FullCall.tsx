import { motion } from "framer-motion";
import { Maximize, Mic, MicOff, Minimize2, MonitorUp, MonitorX, PhoneOff, PinOff, Video, VideoOff, Volume2 } from "lucide-react";
import { useRef, useState } from "react";
import { useIsCompact } from "@/hooks/useMediaQuery";
import { useNow } from "@/hooks/useNow";
import {
  enableAudioPlayback,
  hangup,
  screenShareSupported,
  setMinimized,
  setPinned,
  stopScreenShare,
  toggleCamera,
  toggleMic,
} from "@/lib/calls";
import type { ActiveCall, CallParticipant } from "@/stores/call";
import { Avatar } from "@/ui";
import { chooseStage, gridColumns, type Stage } from "./call-layout";
import { callStatus, participantName, shareLine } from "./call-text";
import { CallControl } from "./CallControl";
import type { CallChatView } from "./chat-data";
import { ScreenShareDialog } from "./ScreenShareDialog";
import { Tile } from "./Tile";
import { VideoView } from "./VideoView";

interface FullCallProps {
  active: ActiveCall;
  chat: CallChatView | undefined;
}

/** The call over the whole window, on its own dark colours. */
export function FullCall({ active, chat }: FullCallProps) {
  const now = useNow(1000);
  const narrow = useIsCompact();
  const [sharing, setSharing] = useState(false);
  const title = chat?.title || "Звонок";
  const name = (p: CallParticipant) => participantName(p, (userId) => chat?.members.get(userId)?.displayName);
  const avatar = (p: CallParticipant) => chat?.members.get(p.userId)?.avatarUrl ?? null;
  const ownName = (p: CallParticipant) => chat?.members.get(p.userId)?.displayName || p.name;
  const stage = chooseStage(active.participants, active.pinned);
  const local = active.participants.find((p) => p.isLocal);
  const alone = !active.participants.some((p) => !p.isLocal && p.userId !== local?.userId);
  const columns = gridColumns(active.participants.length, narrow);

  return (
    <motion.div
      role="dialog"
      aria-label={`Звонок: ${title}`}
      data-testid="full-call"
      initial={{ opacity: 0, scale: 0.98 }}
      animate={{ opacity: 1, scale: 1 }}
      exit={{ opacity: 0, scale: 0.98 }}
      transition={{ duration: 0.2 }}
      className="fixed inset-0 z-[70] flex flex-col bg-[#0d0c14] text-white"
    >
      <header data-vexo-drag-region="" className="flex items-center gap-3 px-4 py-3">
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">{title}</div>
          <div className="flex items-center gap-2 text-sm text-white/60">
            <span data-testid="call-status">
              {active.call.kind === "video" ? "Видеозвонок" : "Аудиозвонок"} · {callStatus(active, now)}
            </span>
            {local?.quality === "poor" ? <span className="text-[#ffb224]">слабая связь</span> : null}
          </div>
        </div>
        <CallControl label="Свернуть" small onClick={() => setMinimized(true)}>
          <Minimize2 size={16} />
        </CallControl>
      </header>

      <main className="flex min-h-0 flex-1 flex-col gap-3 px-4">
        {stage ? (
          <>
            <StageView
              stage={stage}
              name={name(stage.participant)}
              avatarName={ownName(stage.participant)}
              avatarUrl={avatar(stage.participant)}
              pinned={active.pinned !== null}
            />
            <div className="flex h-[112px] shrink-0 gap-2 overflow-x-auto pb-1" data-testid="call-strip">
              {active.participants.map((p) => (
                <Tile key={p.identity} participant={p} name={name(p)} avatarName={ownName(p)} avatarUrl={avatar(p)} compact />
              ))}
            </div>
          </>
        ) : (
          <div
            className="grid min-h-0 flex-1 auto-rows-fr gap-3"
            data-testid="call-grid"
            data-columns={columns}
            style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
          >
            {active.participants.map((p) => (
              <Tile key={p.identity} participant={p} name={name(p)} avatarName={ownName(p)} avatarUrl={avatar(p)} />
            ))}
          </div>
        )}
        {!stage && alone && active.phase === "ringing" ? <p className="text-center text-sm text-white/60">Ждём ответа…</p> : null}
      </main>

      <footer className="flex flex-col items-center gap-2 px-4 py-4">
        <div className="flex items-center gap-3">
          {active.audioBlocked ? (
            <CallControl label="Включить звук" onClick={() => void enableAudioPlayback()}>
              <Volume2 size={20} />
            </CallControl>
          ) : null}
          <CallControl label={active.micOn ? "Выключить микрофон" : "Включить микрофон"} tone={active.micOn ? "dim" : "light"} onClick={() => void toggleMic()}>
            {active.micOn ? <Mic size={20} /> : <MicOff size={20} />}
          </CallControl>
          <CallControl label={active.cameraOn ? "Выключить камеру" : "Включить камеру"} tone={active.cameraOn ? "dim" : "light"} onClick={() => void toggleCamera()}>
            {active.cameraOn ? <Video size={20} /> : <VideoOff size={20} />}
          </CallControl>
          {screenShareSupported() ? (
            active.screen ? (
              <CallControl label="Остановить демонстрацию" onClick={() => void stopScreenShare()}>
                <MonitorX size={20} />
              </CallControl>
            ) : (
              <CallControl label="Демонстрация экрана (720p / 1080p / 2K)" onClick={() => setSharing(true)}>
                <MonitorUp size={20} />
              </CallControl>
            )
          ) : null}
          <CallControl label="Завершить звонок" tone="danger" wide onClick={() => hangup()}>
            <PhoneOff size={20} />
          </CallControl>
        </div>
        {active.screen ? (
          <p className="text-xs text-white/60" data-testid="share-line">
            {shareLine(active.screen)}
          </p>
        ) : null}
      </footer>
      <ScreenShareDialog open={sharing} onOpenChange={setSharing} />
    </motion.div>
  );
}

interface StageViewProps {
  stage: Stage;
  name: string;
  avatarName: string;
  avatarUrl: string | null;
  pinned: boolean;
}

function StageView({ stage, name, avatarName, avatarUrl, pinned }: StageViewProps) {
  const area = useRef<HTMLDivElement>(null);
  const { participant, track, isScreen } = stage;
  const fullScreen = () => {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
    else void area.current?.requestFullscreen().catch(() => {});
  };
  return (
    <div
      ref={area}
      data-testid="call-stage"
      data-stage={participant.identity}
      data-stage-kind={isScreen ? "screen" : track ? "camera" : "avatar"}
      className="group relative flex min-h-0 flex-1 items-center justify-center overflow-hidden rounded-3xl bg-black"
    >
      {track ? <VideoView track={track} fit="contain" mirror={!isScreen && participant.isLocal} /> : <Avatar id={participant.userId} name={avatarName} src={avatarUrl} size="xl" />}
      <span className="absolute top-3 left-3 flex items-center gap-1.5 rounded-full bg-black/55 px-2.5 py-1 text-xs">
        {isScreen ? <MonitorUp size={14} aria-hidden /> : null}
        <span>{name}</span>
        {isScreen && participant.screenHasAudio ? (
          <span className="flex items-center gap-1 text-white/70">
            <Volume2 size={12} aria-hidden />
            со звуком
          </span>
        ) : null}
      </span>
      <span className="absolute top-3 right-3 flex gap-2 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
        {pinned ? (
          <CallControl label="Открепить" small onClick={() => setPinned(null)}>
            <PinOff size={16} />
          </CallControl>
        ) : null}
        <CallControl label="На весь экран" small onClick={fullScreen}>
          <Maximize size={16} />
        </CallControl>
      </span>
    </div>
  );
}
