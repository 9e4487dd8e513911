import { motion } from "framer-motion";
import { Send, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { humanError } from "@/lib/api-error";
import { uploadAttachment } from "@/lib/media";
import { NOTE_LIMIT_MS, NOTE_MIN_MS, NoteRecorder, type NoteKind } from "@/lib/recorder";
import { services } from "@/lib/services";
import { IconButton, Spinner, toast } from "@/ui";
import { formatClock, fractionOf } from "./format-clock";

export interface NoteRecorderBarProps {
  kind: NoteKind;
  doriId: string;
  encrypted: boolean;
  replyToId?: string | undefined;
  /** The bar is finished, sent or not; the composer closes it. */
  onDone: () => void;
}

export const TICK_MS = 200;
const METER_BARS = 40;
const PREVIEW_PX = 240;
const RING_WIDTH = 4;

/** The text for a capture that could not start, by the web view's error name. */
export function captureErrorText(error: unknown): string {
  const name = error instanceof Error || error instanceof DOMException ? error.name : "";
  if (name === "NotAllowedError" || name === "SecurityError") return "Нет доступа к микрофону или камере. Разрешите его в настройках системы";
  if (name === "NotFoundError") return "Микрофон или камера не найдены";
  return "Не удалось начать запись";
}

type Phase = "starting" | "recording" | "sending";

/** Records one voice or video note while shown; sends it with its button or at the time limit. */
export function NoteRecorderBar({ kind, doriId, encrypted, replyToId, onDone }: NoteRecorderBarProps) {
  const [phase, setPhase] = useState<Phase>("starting");
  const [elapsed, setElapsed] = useState(0);
  const [level, setLevel] = useState(0);
  const [meter, setMeter] = useState<number[]>([]);
  const recorder = useRef<NoteRecorder | null>(null);
  const sending = useRef(false);
  const done = useRef(onDone);
  done.current = onDone;
  const preview = useRef<HTMLVideoElement>(null);
  const limit = NOTE_LIMIT_MS[kind];

  useEffect(() => {
    let shown = true;
    NoteRecorder.start(kind, (value) => {
      if (!shown) return;
      setLevel(value);
      setMeter((last) => [...last.slice(1 - METER_BARS), value]);
    }).then(
      (started) => {
        if (!shown) {
          started.cancel();
          return;
        }
        recorder.current = started;
        setPhase("recording");
      },
      (error: unknown) => {
        if (!shown) return;
        toast(captureErrorText(error), "error");
        done.current();
      },
    );
    return () => {
      shown = false;
      // Closing the bar before sending drops the recording.
      recorder.current?.cancel();
      recorder.current = null;
    };
  }, [kind]);

  useEffect(() => {
    if (phase === "recording" && preview.current && recorder.current) preview.current.srcObject = recorder.current.stream;
  }, [phase]);

  const send = useCallback(async () => {
    const running = recorder.current;
    if (!running || sending.current) return;
    // Detached first: a second send, the limit and closing the bar no longer reach it.
    sending.current = true;
    recorder.current = null;
    setPhase("sending");
    try {
      const note = await running.stop();
      if (note.file.size === 0) {
        toast("Не удалось записать звук на этом устройстве", "error");
      } else if (note.durationMs < NOTE_MIN_MS) {
        toast("Слишком короткая запись", "info");
      } else {
        // The limit is checked every tick, so a note it stopped may run past it by up to one
        // tick; the server refuses longer notes, so the length sent stops at the limit.
        const durationMs = Math.min(note.durationMs, limit);
        const file = await uploadAttachment(note.file, encrypted, undefined, {
          kind,
          durationMs,
          ...(kind === "voice" ? { waveform: note.waveform } : {}),
        });
        await services().outbox.enqueue(doriId, "", { ...(replyToId !== undefined ? { replyToId } : {}), files: [file] });
      }
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      done.current();
    }
  }, [doriId, encrypted, kind, limit, replyToId]);

  useEffect(() => {
    const timer = setInterval(() => {
      const running = recorder.current;
      if (!running) return;
      const ms = running.elapsedMs;
      setElapsed(ms);
      if (ms >= limit) void send();
    }, TICK_MS);
    return () => clearInterval(timer);
  }, [limit, send]);

  const percent = Math.round(level * 100);
  const ring = 2 * Math.PI * ((PREVIEW_PX - RING_WIDTH) / 2);

  return (
    <div className="relative flex w-full items-center gap-3" data-testid="note-recorder">
      {kind === "video_note" ? (
        <div className="absolute bottom-full left-1/2 mb-4 -translate-x-1/2" style={{ width: PREVIEW_PX, height: PREVIEW_PX }}>
          <video ref={preview} muted autoPlay playsInline className="size-full rounded-full bg-black object-cover" style={{ transform: "scaleX(-1)" }} />
          <svg viewBox={`0 0 ${PREVIEW_PX} ${PREVIEW_PX}`} aria-hidden="true" className="pointer-events-none absolute inset-0 -rotate-90">
            <circle
              cx={PREVIEW_PX / 2}
              cy={PREVIEW_PX / 2}
              r={(PREVIEW_PX - RING_WIDTH) / 2}
              fill="none"
              stroke="var(--danger)"
              strokeWidth={RING_WIDTH}
              strokeDasharray={ring}
              strokeDashoffset={ring * (1 - fractionOf(elapsed, limit))}
            />
          </svg>
        </div>
      ) : null}
      <IconButton label="Отменить запись" disabled={phase === "sending"} onClick={() => done.current()}>
        <Trash2 size={18} aria-hidden="true" />
      </IconButton>
      <motion.span
        aria-hidden="true"
        className="size-2.5 shrink-0 rounded-full bg-[#ef4444]"
        animate={{ opacity: [1, 0.2, 1] }}
        transition={{ duration: 1.2, repeat: Infinity, ease: "easeInOut" }}
      />
      <span className="w-12 shrink-0 text-sm tabular-nums" data-testid="note-clock">
        {formatClock(elapsed)}
      </span>
      {kind === "voice" ? (
        <div
          role="meter"
          aria-label="Уровень звука"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
          aria-valuetext={`Уровень звука ${percent}%`}
          className="flex h-8 min-w-0 flex-1 items-center justify-end gap-[2px] overflow-hidden"
        >
          {meter.map((value, i) => (
            <span key={i} className="w-[3px] shrink-0 rounded-full bg-accent" style={{ height: `${Math.round(15 + value * 85)}%` }} />
          ))}
        </div>
      ) : (
        <span className="min-w-0 flex-1 truncate text-sm text-muted">{phase === "starting" ? "Включаем камеру…" : "Запись видеосообщения"}</span>
      )}
      <IconButton label="Отправить запись" variant="primary" disabled={phase !== "recording"} onClick={() => void send()}>
        {phase === "sending" ? <Spinner size={18} /> : <Send size={18} aria-hidden="true" />}
      </IconButton>
    </div>
  );
}
