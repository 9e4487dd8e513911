import { AnimatePresence, motion } from "framer-motion";
import { Camera, Mic, Video } from "lucide-react";
import { recordingSupported, saveNoteMode, type NoteKind } from "@/lib/recorder";
import { IconButton } from "@/ui";

export interface NoteButtonsProps {
  mode: NoteKind;
  onModeChange: (mode: NoteKind) => void;
  /** Opens the recording bar in the current mode. */
  onRecord: () => void;
}

const SWAP = { type: "spring", stiffness: 600, damping: 30 } as const;

/** The composer's mode switch and record button; nothing where the web view cannot record. */
export function NoteButtons({ mode, onModeChange, onRecord }: NoteButtonsProps) {
  if (!recordingSupported()) return null;
  const voice = mode === "voice";
  const switchTo = () => {
    const next: NoteKind = voice ? "video_note" : "voice";
    saveNoteMode(next);
    onModeChange(next);
  };
  return (
    <div className="flex items-center gap-1">
      <IconButton label={voice ? "Переключить на видеосообщение" : "Переключить на голосовое"} onClick={switchTo}>
        {voice ? <Camera size={18} aria-hidden="true" /> : <Mic size={18} aria-hidden="true" />}
      </IconButton>
      <IconButton
        label={voice ? "Записать голосовое (нажмите ещё раз, чтобы отправить)" : "Записать видеосообщение"}
        variant="primary"
        onClick={onRecord}
      >
        <AnimatePresence mode="popLayout" initial={false}>
          <motion.span
            key={mode}
            className="inline-flex"
            initial={{ scale: 0.4, opacity: 0, rotate: -45 }}
            animate={{ scale: 1, opacity: 1, rotate: 0 }}
            exit={{ scale: 0.4, opacity: 0, rotate: 45 }}
            transition={SWAP}
          >
            {voice ? <Mic size={18} aria-hidden="true" /> : <Video size={18} aria-hidden="true" />}
          </motion.span>
        </AnimatePresence>
      </IconButton>
    </div>
  );
}
