import { Pause, Play, Volume2, VolumeX } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { saveBlob } from "@/lib/media";
import { unpackWaveform } from "@/lib/recorder";
import { cn, Spinner } from "@/ui";
import { formatClock, fractionOf } from "./format-clock";
import { claimPlayback, releasePlayback } from "./playback";
import { usePlayerSource, type PlayerSource } from "./use-player-source";

export { formatClock } from "./format-clock";
export type { PlayerSource } from "./use-player-source";

export const SPEEDS = [1, 1.5, 2] as const;
type Speed = (typeof SPEEDS)[number];

const FALLBACK_BARS = 48;
const FALLBACK_LEVEL = 0.25;

/** The bars of a voice note: its stored levels, or 48 even bars without a readable waveform. */
export function waveformBars(waveform: string | null | undefined): number[] {
  const levels = unpackWaveform(waveform);
  if (!levels) return Array<number>(FALLBACK_BARS).fill(FALLBACK_LEVEL);
  return levels.map((level) => Math.max(0.08, level));
}

/** The element's own length when it knows it (recorded WebM often reports Infinity), in seconds. */
function knownDuration(element: HTMLMediaElement | null): number | null {
  const duration = element?.duration;
  return duration !== undefined && Number.isFinite(duration) && duration > 0 ? duration : null;
}

/**
 * The player's media element, paused and forgotten by the exclusivity rule when it goes away;
 * and `onLoaded`, run once the first loaded URL is on the element (a tap that had to load first
 * continues there).
 */
function useMediaElement<T extends HTMLMediaElement>(url: string | null) {
  const element = useRef<T | null>(null);
  const attach = useCallback((next: T | null) => {
    const previous = element.current;
    if (previous && previous !== next) {
      previous.pause();
      releasePlayback(previous);
    }
    element.current = next;
  }, []);
  const afterLoad = useRef<((element: T) => void) | null>(null);
  useEffect(() => {
    const run = afterLoad.current;
    if (!url || !run || !element.current) return;
    afterLoad.current = null;
    run(element.current);
  }, [url]);
  return { element, attach, afterLoad };
}

export interface VoiceNoteProps {
  source: PlayerSource;
  durationMs: number | null;
  waveform: string | null;
  mine: boolean;
  /** Load when shown instead of on the first tap. */
  eager?: boolean;
}

export function VoiceNote({ source, durationMs, waveform, mine, eager = false }: VoiceNoteProps) {
  const { url, state, ensure } = usePlayerSource(source, eager);
  const { element: audio, attach, afterLoad } = useMediaElement<HTMLAudioElement>(url);
  const [playing, setPlaying] = useState(false);
  const [positionMs, setPositionMs] = useState(0);
  const [reached, setReached] = useState(false);
  const [speed, setSpeed] = useState<Speed>(1);
  const [failed, setFailed] = useState(false);
  const bars = waveformBars(waveform);
  const lengthMs = durationMs ?? 0;
  const progress = fractionOf(positionMs, lengthMs);
  const speedNow = useRef(speed);
  speedNow.current = speed;

  const start = (element: HTMLAudioElement) => {
    claimPlayback(element);
    element.playbackRate = speedNow.current;
    element.play().catch(() => setFailed(true));
  };

  const toggle = async () => {
    const element = audio.current;
    if (url && element) {
      if (element.paused) start(element);
      else element.pause();
      return;
    }
    afterLoad.current = start;
    if (!(await ensure())) afterLoad.current = null;
  };

  const seek = (event: MouseEvent<HTMLDivElement>) => {
    const element = audio.current;
    if (!url || !element) return;
    const box = event.currentTarget.getBoundingClientRect();
    const fraction = box.width > 0 ? Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) : 0;
    const total = knownDuration(element) ?? lengthMs / 1000;
    if (total <= 0) return;
    element.currentTime = fraction * total;
    setPositionMs(element.currentTime * 1000);
    setReached(true);
  };

  const nextSpeed = () => {
    const next = SPEEDS[(SPEEDS.indexOf(speed) + 1) % SPEEDS.length]!;
    setSpeed(next);
    if (audio.current) audio.current.playbackRate = next;
  };

  const played = mine ? "bg-white" : "bg-accent";
  const unplayed = mine ? "bg-white/40" : "bg-fg/25";
  const quiet = mine ? "text-white/75" : "text-muted";

  return (
    <div className="flex w-[260px] max-w-full items-center gap-3" data-testid="voice-note">
      <button
        type="button"
        aria-label={playing ? "Пауза" : "Слушать"}
        onClick={() => void toggle()}
        className={cn(
          "flex size-10 shrink-0 items-center justify-center rounded-full",
          mine ? "bg-white text-accent" : "bg-accent-gradient text-white",
        )}
      >
        {state === "loading" ? <Spinner size={18} /> : playing ? <Pause size={18} aria-hidden="true" /> : <Play size={18} className="translate-x-px" aria-hidden="true" />}
      </button>
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div
          role="slider"
          tabIndex={0}
          aria-label="Позиция"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(progress * 100)}
          onClick={seek}
          className="flex h-7 cursor-pointer items-center gap-px"
        >
          {bars.map((level, i) => (
            <span
              key={i}
              data-played={(i + 0.5) / bars.length <= progress ? "" : undefined}
              className={cn("min-w-px flex-1 rounded-full", (i + 0.5) / bars.length <= progress ? played : unplayed)}
              style={{ height: `${Math.round(18 + level * 82)}%` }}
            />
          ))}
        </div>
        <div className={cn("flex items-center gap-2 text-xs tabular-nums", quiet)}>
          <span data-testid="voice-clock">{formatClock(playing || reached ? positionMs : lengthMs)}</span>
          {failed && url ? (
            <button type="button" className="underline underline-offset-2" onClick={() => saveBlob(url, source.name)}>
              скачать
            </button>
          ) : null}
          <button
            type="button"
            aria-label="Скорость воспроизведения"
            onClick={nextSpeed}
            className={cn("ml-auto rounded-full px-1.5 py-px font-medium", mine ? "bg-white/20" : "bg-surface-2")}
          >
            {speed}×
          </button>
        </div>
      </div>
      <audio
        ref={attach}
        src={url ?? undefined}
        preload="metadata"
        onPlay={() => {
          setPlaying(true);
          setReached(true);
        }}
        onPause={() => setPlaying(false)}
        onTimeUpdate={(event) => setPositionMs(event.currentTarget.currentTime * 1000)}
        onEnded={(event) => {
          event.currentTarget.currentTime = 0;
          setPositionMs(0);
          setPlaying(false);
        }}
        onError={() => {
          if (url) setFailed(true);
        }}
      />
    </div>
  );
}

export interface VideoNoteProps {
  source: PlayerSource;
  durationMs: number | null;
  eager?: boolean;
}

const RING_RADIUS = 48;
const RING_LENGTH = 2 * Math.PI * RING_RADIUS;

export function VideoNote({ source, durationMs, eager = false }: VideoNoteProps) {
  const { url, state, ensure } = usePlayerSource(source, eager);
  const { element: video, attach, afterLoad } = useMediaElement<HTMLVideoElement>(url);
  // Preview: silent and looping; sound: the first tap's playback from the start.
  const [withSound, setWithSound] = useState(false);
  const [progress, setProgress] = useState(0);
  const [failed, setFailed] = useState(false);

  const play = (element: HTMLVideoElement) => element.play().catch(() => setFailed(true));

  const startWithSound = (element: HTMLVideoElement) => {
    claimPlayback(element);
    element.muted = false;
    element.loop = false;
    element.currentTime = 0;
    setWithSound(true);
    setProgress(0);
    void play(element);
  };

  const tap = async () => {
    const element = video.current;
    if (!url || !element) {
      if (failed) return;
      afterLoad.current = startWithSound;
      if (!(await ensure())) afterLoad.current = null;
      return;
    }
    if (!withSound) {
      startWithSound(element);
    } else if (element.paused) {
      claimPlayback(element);
      void play(element);
    } else {
      element.pause();
    }
  };

  const backToPreview = (element: HTMLVideoElement) => {
    setWithSound(false);
    setProgress(0);
    element.muted = true;
    element.loop = true;
    element.currentTime = 0;
    void play(element);
  };

  return (
    <div className="flex flex-col items-start gap-1">
      <button
        type="button"
        aria-label="Видеосообщение"
        onClick={() => void tap()}
        className="relative size-[220px] shrink-0 overflow-hidden rounded-full bg-black md:size-[240px]"
        data-testid="video-note"
      >
        {url && !failed ? (
          <video
            ref={attach}
            src={url}
            muted
            loop
            autoPlay
            playsInline
            className="size-full object-cover"
            onTimeUpdate={(event) => {
              if (!withSound) return;
              const element = event.currentTarget;
              setProgress(fractionOf(element.currentTime, knownDuration(element) ?? (durationMs ?? 0) / 1000));
            }}
            onEnded={(event) => backToPreview(event.currentTarget)}
            onError={() => setFailed(true)}
          />
        ) : (
          <span className="absolute inset-0 flex items-center justify-center text-white">
            {state === "loading" ? <Spinner size={28} /> : failed ? null : <Play size={36} aria-hidden="true" />}
          </span>
        )}
        {withSound ? (
          <svg viewBox="0 0 100 100" aria-hidden="true" className="pointer-events-none absolute inset-0 size-full -rotate-90">
            <circle
              cx="50"
              cy="50"
              r={RING_RADIUS}
              fill="none"
              stroke="white"
              strokeWidth="1.5"
              strokeDasharray={RING_LENGTH}
              strokeDashoffset={RING_LENGTH * (1 - progress)}
            />
          </svg>
        ) : null}
        <span className="absolute bottom-3 left-1/2 inline-flex -translate-x-1/2 items-center gap-1 rounded-full bg-black/55 px-2 py-0.5 text-xs text-white tabular-nums">
          {formatClock(durationMs ?? 0)}
          {withSound ? <Volume2 size={12} aria-hidden="true" /> : <VolumeX size={12} aria-label="Без звука" />}
        </span>
      </button>
      {failed ? (
        <p className="text-xs text-muted">
          Формат не поддерживается на этом устройстве{" "}
          {url ? (
            <button type="button" className="underline underline-offset-2" onClick={() => saveBlob(url, source.name)}>
              скачать
            </button>
          ) : null}
        </p>
      ) : null}
    </div>
  );
}

export function VideoPlayer({ source }: { source: PlayerSource }) {
  const { url, state, ensure } = usePlayerSource(source, false);
  const { attach } = useMediaElement<HTMLVideoElement>(url);
  const size = { width: "min(360px, 70vw)" };

  if (url) {
    return (
      <video
        ref={attach}
        src={url}
        controls
        autoPlay
        playsInline
        style={size}
        className="aspect-video rounded-xl bg-black"
        onPlay={(event) => claimPlayback(event.currentTarget)}
      />
    );
  }
  return (
    <button
      type="button"
      aria-label={`Видео ${source.name}`}
      onClick={() => void ensure()}
      style={size}
      className="flex aspect-video items-center justify-center rounded-xl bg-black/85 text-white"
    >
      {state === "loading" ? <Spinner size={28} /> : <Play size={36} aria-hidden="true" />}
    </button>
  );
}
