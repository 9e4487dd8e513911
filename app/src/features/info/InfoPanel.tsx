import type { DoriDetails, DoriSummary } from "@vexo/shared";
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { keys } from "@/cache";
import { LazyMemberPicker } from "@/features/chats/LazyMemberPicker";
import { useDoriDetails, useDoriSummary, usePresence } from "@/hooks/data";
import { useNow } from "@/hooks/useNow";
import { formatLastSeen, plural } from "@/lib/format";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { Avatar, cn } from "@/ui";
import { OnceAsked, lazyScreen } from "@/ui/lazy-screen";
import { InfoCard } from "./InfoCard";
import { InfoPanelHeader, InfoSkeleton } from "./InfoPanelLoading";
import { MediaHistory } from "./MediaHistory";
import { MemberSection } from "./MemberSection";
import { canManage } from "./member-rules";
import { SafetyNumber } from "./SafetyNumber";

// The chat's settings form loads the first time a manager opens it.
const DoriSettingsDialog = lazyScreen(() => import("./DoriSettingsDialog").then((module) => module.DoriSettingsDialog));

function Profile({ chat, now }: { chat: DoriSummary; now: number }) {
  const peer = chat.peer;
  const presence = usePresence(peer?.id);
  const online = presence?.online ?? false;
  let line: string | null;
  if (chat.type === "group") line = `${chat.memberCount} ${plural(chat.memberCount, "участник", "участника", "участников")}`;
  else if (chat.type === "channel") line = `${chat.memberCount} ${plural(chat.memberCount, "подписчик", "подписчика", "подписчиков")}`;
  else if (online) line = "в сети";
  else {
    const seen = presence?.lastSeenAt ?? peer?.lastSeenAt ?? null;
    line = seen === null ? null : formatLastSeen(seen, now);
  }
  const deleted = peer?.deleted ?? false;
  return (
    <div className="flex flex-col items-center gap-2 px-6 pt-2 pb-4 text-center">
      <Avatar id={peer?.id ?? chat.id} name={chat.title} src={chat.avatarUrl} size="xl" online={online} deleted={deleted} />
      <h3 className="mt-1 text-xl font-semibold break-words text-fg">{deleted ? "Удалённый аккаунт" : chat.title || "Удалённый аккаунт"}</h3>
      {line !== null ? <p className={cn("text-sm", online ? "text-accent" : "text-muted")}>{line}</p> : null}
    </div>
  );
}

export interface InfoPanelProps {
  doriId: string;
  onClose: () => void;
}

/** What the open chat is, the user's own settings for it, its safety number, media and members. */
export function InfoPanel({ doriId, onClose }: InfoPanelProps) {
  const queryClient = useQueryClient();
  const summary = useDoriSummary(doriId);
  const detailsQuery = useDoriDetails(doriId);
  const details: DoriDetails | undefined = detailsQuery.data;
  const meId = useSession((state) => state.me?.id ?? null);
  const now = useNow();
  const [pickerOpen, setPickerOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const chat: DoriSummary | undefined = details ?? summary;
  const manages = canManage(details?.role);
  const muted = chat?.mutedUntil != null && Date.parse(chat.mutedUntil) > now;

  const addMembers = async (userIds: string[]) => {
    await services().api.chats.addMembers(doriId, userIds);
    await queryClient.invalidateQueries({ queryKey: keys.dori(doriId) });
  };

  return (
    <div className="flex h-full flex-col" data-testid="info-panel">
      <InfoPanelHeader type={chat?.type} onClose={onClose} />
      {chat === undefined || detailsQuery.isLoading ? (
        <InfoSkeleton />
      ) : (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <div className="flex flex-col gap-5 pb-6">
            <Profile chat={chat} now={now} />
            <InfoCard chat={chat} details={details} muted={muted} manages={manages} onOpenSettings={() => setSettingsOpen(true)} />
            {chat.isE2ee && chat.peer && meId ? <SafetyNumber doriId={doriId} meId={meId} peerId={chat.peer.id} /> : null}
            <MediaHistory doriId={doriId} />
            {details && details.type !== "direct" && meId ? (
              <MemberSection details={details} meId={meId} manages={manages} onAdd={() => setPickerOpen(true)} />
            ) : null}
          </div>
        </div>
      )}
      {manages && details ? (
        <OnceAsked asked={settingsOpen}>
          <DoriSettingsDialog
            // Built afresh on every opening and closing, so the form starts from the current details.
            key={settingsOpen ? "open" : "closed"}
            details={details}
            open={settingsOpen}
            onOpenChange={setSettingsOpen}
          />
        </OnceAsked>
      ) : null}
      {manages && details ? (
        <LazyMemberPicker
          open={pickerOpen}
          onOpenChange={setPickerOpen}
          excluded={details.members.map((member) => member.user.id)}
          onConfirm={addMembers}
        />
      ) : null}
    </div>
  );
}
