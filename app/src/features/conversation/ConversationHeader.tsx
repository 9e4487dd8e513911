import type { DoriDetails, DoriSummary } from "@vexo/shared";
import { AnimatePresence, motion } from "framer-motion";
import { ChevronLeft, Info, Lock, Megaphone, PanelRightClose } from "lucide-react";
import { useMemo } from "react";
import { CallButtons } from "@/features/calls/CallButtons";
import { usePresence, type Standing } from "@/hooks/data";
import { useIsCompact, useIsDesktop } from "@/hooks/useMediaQuery";
import { useNow } from "@/hooks/useNow";
import { useSession } from "@/stores/session";
import { useTyping } from "@/stores/realtime";
import { useUi } from "@/stores/ui";
import { Avatar } from "@/ui/Avatar";
import { cn } from "@/ui/cn";
import { IconButton } from "@/ui/IconButton";
import { Skeleton } from "@/ui/Skeleton";
import { DELETED_ACCOUNT } from "./names";
import { stateLine } from "./state-line";

const SOMEONE_TYPING = "Кто-то";

export interface ConversationHeaderProps {
  doriId: string;
  summary: Standing<DoriSummary> | undefined;
  details: Standing<DoriDetails> | undefined;
}

export function ConversationHeader({ doriId, summary, details }: ConversationHeaderProps) {
  const chat = summary ?? details;
  const meId = useSession((s) => s.me?.id);
  const typingIds = useTyping(doriId, meId);
  const peer = chat?.peer ?? null;
  const presence = usePresence(chat?.type === "direct" ? peer?.id : undefined);
  const now = useNow();
  const compact = useIsCompact();
  const desktop = useIsDesktop();
  const infoOpen = useUi((s) => s.infoOpen);
  const toggleInfo = useUi((s) => s.toggleInfo);
  const openDori = useUi((s) => s.openDori);

  const typingNames = useMemo(() => {
    const members = new Map((details?.members ?? []).map((m) => [m.user.id, m.user.displayName]));
    return typingIds.map((id) => members.get(id) ?? SOMEONE_TYPING);
  }, [typingIds, details?.members]);

  const line = chat
    ? stateLine({
        type: chat.type,
        typing: typingNames,
        memberCount: chat.memberCount,
        isPublic: chat.isPublic,
        peer,
        presence,
        now,
      })
    : null;
  const peerDeleted = peer?.deleted ?? false;

  return (
    <header
      data-vexo-drag-region="deep"
      className="glass flex h-16 shrink-0 items-center gap-2 border-b border-line px-3"
    >
      {compact ? (
        <IconButton label="Назад к чатам" onClick={() => openDori(null)}>
          <ChevronLeft size={22} />
        </IconButton>
      ) : null}
      {chat === undefined ? (
        <div className="flex flex-1 items-center gap-3 px-1">
          <Skeleton className="size-9 rounded-full" />
          <Skeleton className="h-4 w-40" />
        </div>
      ) : (
        <button
          type="button"
          onClick={() => toggleInfo()}
          className="flex min-w-0 flex-1 items-center gap-3 rounded-control px-1 py-1 text-left"
        >
          <Avatar
            id={peer?.id ?? chat.id}
            name={chat.title}
            src={chat.avatarUrl ?? peer?.avatarUrl ?? null}
            size="sm"
            online={presence?.online ?? false}
            deleted={peerDeleted}
          />
          <span className="flex min-w-0 flex-col">
            <span className="flex min-w-0 items-center gap-1.5 font-semibold text-fg">
              <span className="truncate">{chat.title === "" ? DELETED_ACCOUNT : chat.title}</span>
              {chat.isE2ee ? (
                <span role="img" aria-label="Сквозное шифрование" className="text-success">
                  <Lock size={14} aria-hidden="true" />
                </span>
              ) : null}
              {chat.type === "channel" ? (
                <span role="img" aria-label="Канал" className="text-muted">
                  <Megaphone size={14} aria-hidden="true" />
                </span>
              ) : null}
            </span>
            <span className="grid min-w-0 text-[13px] leading-[18px]">
              <AnimatePresence initial={false}>
                <motion.span
                  key={line?.text ?? ""}
                  data-testid="state-line"
                  initial={{ opacity: 0 }}
                  animate={{ opacity: 1 }}
                  exit={{ opacity: 0 }}
                  transition={{ duration: 0.15 }}
                  className={cn("truncate [grid-area:1/1]", line?.accent ? "text-accent" : "text-muted")}
                >
                  {line?.text ?? ""}
                </motion.span>
              </AnimatePresence>
            </span>
          </span>
        </button>
      )}
      {chat !== undefined && chat.type !== "channel" ? <CallButtons doriId={doriId} disabled={peerDeleted} /> : null}
      <IconButton
        label={infoOpen ? "Скрыть информацию" : "Информация"}
        active={infoOpen && desktop}
        onClick={() => toggleInfo()}
      >
        {infoOpen ? <PanelRightClose size={20} /> : <Info size={20} />}
      </IconButton>
    </header>
  );
}
