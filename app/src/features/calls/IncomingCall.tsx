import type { ReactNode } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { Phone, PhoneOff, Video } from "lucide-react";
import { declineCall, joinCall } from "@/lib/calls";
import { useCall } from "@/stores/call";
import { Avatar } from "@/ui";
import { useCallChat } from "./chat-data";
import { PulseRing } from "./PulseRing";

const SLIDE = { type: "spring", stiffness: 380, damping: 30 } as const;

/** The card of a call ringing on this device, above everything at the top centre. */
export function IncomingCall() {
  const call = useCall((state) => state.incoming);
  return <AnimatePresence>{call ? <IncomingCard key={call.doriId} /> : null}</AnimatePresence>;
}

function IncomingCard() {
  // Read again here, so the card keeps its last record while it animates out.
  const incoming = useCall((state) => state.incoming);
  const chat = useCallChat(incoming?.doriId ?? null);
  if (!incoming) return null;
  const video = incoming.kind === "video";
  const title = chat?.title || "Входящий звонок";
  return (
    <motion.div
      role="alertdialog"
      aria-label={`${video ? "Видеозвонок" : "Звонок"}: ${title}`}
      initial={{ y: -140, opacity: 0 }}
      animate={{ y: 0, opacity: 1 }}
      exit={{ y: -140, opacity: 0 }}
      transition={SLIDE}
      className="aurora fixed top-3 left-1/2 z-[80] flex items-center gap-3 rounded-card border border-line p-3 shadow-lift"
      style={{ width: "min(420px, calc(100vw - 24px))", x: "-50%" }}
    >
      <span className="relative flex shrink-0">
        <PulseRing colour="bg-success" scale={1.45} seconds={1.4} opacity={0.5} />
        <Avatar id={incoming.doriId} name={chat?.title ?? ""} src={chat?.avatarUrl ?? null} size="md" />
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate font-semibold">{title}</span>
        <span className="block truncate text-sm text-muted">{video ? "Входящий видеозвонок…" : "Входящий звонок…"}</span>
      </span>
      <CardButton label="Отклонить" tone="danger" onClick={() => declineCall(incoming)}>
        <PhoneOff size={20} />
      </CardButton>
      {video ? (
        <CardButton label="Ответить с видео" tone="success" onClick={() => void joinCall(incoming, true)}>
          <Video size={20} />
        </CardButton>
      ) : null}
      <motion.span
        className="inline-flex"
        animate={{ rotate: [0, -14, 14, -10, 10, 0, 0] }}
        transition={{ duration: 1.6, repeat: Infinity, times: [0, 0.08, 0.16, 0.24, 0.32, 0.4, 1] }}
      >
        <CardButton label="Ответить" tone="success" onClick={() => void joinCall(incoming, false)}>
          <Phone size={20} />
        </CardButton>
      </motion.span>
    </motion.div>
  );
}

function CardButton({ label, tone, onClick, children }: { label: string; tone: "danger" | "success"; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`inline-flex size-11 shrink-0 items-center justify-center rounded-full text-white transition-[filter] hover:brightness-110 ${tone === "danger" ? "bg-danger" : "bg-success"}`}
    >
      {children}
    </button>
  );
}
