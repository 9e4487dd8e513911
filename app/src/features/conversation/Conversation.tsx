import { motion } from "framer-motion";
import { MessageSquarePlus } from "lucide-react";
import { useEffect } from "react";
import { OngoingCallBanner } from "@/features/calls/OngoingCallBanner";
import { useDoriDetailsStanding, useDoriStanding } from "@/hooks/data";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Button } from "@/ui/Button";
import { LogoMark } from "@/ui/Logo";
import { ChannelSubscriberBar } from "./ChannelSubscriberBar";
import { ComposerSlot } from "./ComposerSlot";
import { ConversationHeader } from "./ConversationHeader";
import { MessageList } from "./MessageList";
import { preloadPlayers } from "./note-players";

/** One chat: its header, a running call, the history and, at the bottom, the composer. */
export function Conversation({ doriId }: { doriId: string }) {
  // Without what every message changes: a message that arrives draws the history, not the
  // header and the composer around it.
  const summary = useDoriStanding(doriId);
  const details = useDoriDetailsStanding(doriId).data;

  // The history may hold notes: their players load while it does.
  useEffect(() => void preloadPlayers(), []);

  useEffect(() => {
    const markRead = () => services().markRead(doriId);
    markRead();
    window.addEventListener("focus", markRead);
    return () => window.removeEventListener("focus", markRead);
  }, [doriId]);

  const subscriber = summary?.type === "channel" && summary.role === "member";
  return (
    <section aria-label={summary?.title ?? "Диалог"} className="dori-wallpaper flex h-full min-w-0 flex-1 flex-col">
      <ConversationHeader doriId={doriId} summary={summary} details={details} />
      <OngoingCallBanner doriId={doriId} />
      <MessageList key={doriId} doriId={doriId} summary={summary} details={details} />
      {subscriber ? <ChannelSubscriberBar doriId={doriId} /> : <ComposerSlot doriId={doriId} details={details} />}
    </section>
  );
}

/** The main pane while no chat is open. */
export function NoDoriSelected() {
  const openNewDori = useUi((s) => s.openNewDori);
  return (
    <section className="dori-wallpaper relative flex h-full min-w-0 flex-1 flex-col items-center justify-center gap-4 px-8 text-center">
      <div className="absolute inset-x-0 top-0 h-[60px]" data-vexo-drag-region="" />
      <motion.div initial={{ scale: 0.8, opacity: 0 }} animate={{ scale: 1, opacity: 1 }} transition={{ type: "spring", stiffness: 260, damping: 22 }}>
        <LogoMark size={96} />
      </motion.div>
      <div className="flex flex-col gap-1">
        <h2 className="text-xl font-semibold tracking-tight text-fg">Выберите чат</h2>
        <p className="text-sm text-muted">или начните новый разговор</p>
      </div>
      <Button icon={<MessageSquarePlus size={18} />} onClick={() => openNewDori("direct")}>
        Новый чат
      </Button>
    </section>
  );
}
