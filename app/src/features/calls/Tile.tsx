import { Mic, MicOff, MonitorUp, Pin } from "lucide-react";
import { setPinned } from "@/lib/calls";
import type { CallParticipant } from "@/stores/call";
import { Avatar, cn } from "@/ui";
import { PulseRing } from "./PulseRing";
import { VideoView } from "./VideoView";

export interface TileProps {
  participant: CallParticipant;
  name: string;
  /** Whose initials the avatar shows: the person's own name, also for "Вы". */
  avatarName: string;
  avatarUrl: string | null;
  /** The small 16:9 form of the strip under a stage. */
  compact?: boolean;
  className?: string;
}

/** One participant: camera or avatar, speaking ring, microphone state, and a pin on hover. */
export function Tile({ participant, name, avatarName, avatarUrl, compact = false, className }: TileProps) {
  const pinnable = !participant.isLocal && (participant.camera !== null || participant.screen !== null);
  return (
    <div
      role="group"
      aria-label={`Участник ${name}`}
      data-speaking={participant.speaking || undefined}
      className={cn(
        "group relative flex items-center justify-center overflow-hidden rounded-2xl bg-[#1c1a26]",
        participant.speaking ? "ring-2 ring-[#8b6cff]" : "ring-1 ring-white/8",
        compact && "aspect-video h-full shrink-0",
        className,
      )}
    >
      {participant.camera ? (
        <VideoView track={participant.camera} mirror={participant.isLocal} />
      ) : (
        <span className="relative flex">
          {participant.speaking ? <PulseRing colour="bg-[#8b6cff]" scale={1.35} seconds={1.2} opacity={0.45} /> : null}
          <Avatar id={participant.userId} name={avatarName} src={avatarUrl} size={compact ? "md" : "xl"} />
        </span>
      )}
      <span className="absolute bottom-2 left-2 flex max-w-[calc(100%-16px)] items-center gap-1.5 rounded-full bg-black/55 px-2 py-0.5 text-xs text-white">
        {participant.micOn ? (
          <Mic size={12} aria-label="микрофон включён" />
        ) : (
          <MicOff size={12} className="text-[#ff6b70]" aria-label="микрофон выключен" />
        )}
        <span className="truncate">{name}</span>
        {participant.screen ? <MonitorUp size={12} aria-hidden /> : null}
      </span>
      {pinnable ? (
        <button
          type="button"
          aria-label={`Закрепить ${name}`}
          title={`Закрепить ${name}`}
          onClick={() => setPinned(participant.identity)}
          className="absolute top-2 right-2 flex size-8 items-center justify-center rounded-full bg-black/55 text-white opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
        >
          <Pin size={14} />
        </button>
      ) : null}
    </div>
  );
}
