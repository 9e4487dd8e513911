import type { DoriDetails, DoriSummary, UpdateMyDoriSettingsBody } from "@vexo/shared";
import { useQueryClient } from "@tanstack/react-query";
import { Archive, ArchiveRestore, AtSign, Bell, Copy, Info, Link2, Pin, PinOff, RotateCcw, Settings, UserRound } from "lucide-react";
import { useState, type ReactNode } from "react";
import { keys, patchDori } from "@/cache";
import { MUTE_FOREVER } from "@/lib/dori-actions";
import { humanError } from "@/lib/api-error";
import { API_URL } from "@/lib/config";
import { linkWithoutScheme, publicDoriLink } from "@/lib/links";
import { services } from "@/lib/services";
import { confirmAction, IconButton, Switch, toast } from "@/ui";

function Row({ icon, label, children, action }: { icon: ReactNode; label: string; children: ReactNode; action?: ReactNode }) {
  return (
    <div className="flex items-start gap-3 px-4 py-3">
      <span className="mt-0.5 shrink-0 text-muted">{icon}</span>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="text-[15px] break-words whitespace-pre-wrap text-fg" data-selectable>
          {children}
        </span>
        <span className="text-xs text-muted">{label}</span>
      </div>
      {action}
    </div>
  );
}

async function copy(link: string, label: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(link);
    toast(`${label} скопирована`, "success");
  } catch {
    toast("Не удалось скопировать", "error");
  }
}

function LinkRow({ link, label, action }: { link: string; label: string; action?: ReactNode }) {
  return (
    <Row
      icon={<Link2 size={18} />}
      label={label}
      action={
        <div className="flex shrink-0 gap-1">
          <IconButton label="Скопировать" size="sm" onClick={() => void copy(link, label)}>
            <Copy size={16} />
          </IconButton>
          {action}
        </div>
      }
    >
      {linkWithoutScheme(link)}
    </Row>
  );
}

function ActionRow({ icon, children, onClick, busy }: { icon: ReactNode; children: ReactNode; onClick: () => void; busy?: boolean }) {
  return (
    <button
      type="button"
      disabled={busy}
      onClick={onClick}
      className="flex w-full items-center gap-3 px-4 py-3 text-left text-[15px] text-fg enabled:hover:bg-surface-2 disabled:opacity-60"
    >
      <span className="shrink-0 text-muted">{icon}</span>
      {children}
    </button>
  );
}

async function resetInvite(doriId: string, refresh: () => Promise<void>): Promise<void> {
  const confirmed = await confirmAction({
    title: "Сбросить ссылку?",
    text: "Старая ссылка-приглашение перестанет работать.",
    confirmLabel: "Создать новую",
  });
  if (!confirmed) return;
  try {
    await services().api.chats.resetInviteLink(doriId);
    await refresh();
    toast("Новая ссылка создана", "success");
  } catch (error) {
    toast(humanError(error), "error");
  }
}

export interface InfoCardProps {
  chat: DoriSummary;
  details: DoriDetails | undefined;
  muted: boolean;
  manages: boolean;
  onOpenSettings: () => void;
}

/** The chat's card: who or what it is, its links, and the user's own switches for it. */
export function InfoCard({ chat, details, muted, manages, onOpenSettings }: InfoCardProps) {
  const queryClient = useQueryClient();
  // One own-setting request at a time; the switches move only when the server has answered.
  const [saving, setSaving] = useState(false);
  const peer = chat.peer;

  const updateMine = async (body: UpdateMyDoriSettingsBody) => {
    if (saving) return;
    setSaving(true);
    try {
      const answer = await services().api.chats.updateMine(chat.id, body);
      if (answer) {
        // Only the user's own fields: the list keeps its opened last message.
        const own = { pinnedAt: answer.pinnedAt, archivedAt: answer.archivedAt, mutedUntil: answer.mutedUntil, markedUnread: answer.markedUnread };
        patchDori(queryClient, chat.id, (summary) => ({ ...summary, ...own }));
        queryClient.setQueryData<DoriDetails>(keys.dori(chat.id), (cached) => (cached ? { ...cached, ...own } : cached));
      }
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setSaving(false);
    }
  };

  const refreshDetails = () => queryClient.invalidateQueries({ queryKey: keys.dori(chat.id) });
  const publicLink =
    details?.type === "channel" && details.isPublic && details.username ? publicDoriLink(API_URL, details.username) : null;
  const settingsLabel = chat.type === "channel" ? "Настройки канала" : "Настройки группы";

  return (
    <div className="mx-4 divide-y divide-line overflow-hidden rounded-card bg-surface-2/60">
      {peer?.username ? (
        <Row icon={<AtSign size={18} />} label="Имя пользователя">
          @{peer.username}
        </Row>
      ) : null}
      {peer?.bio ? (
        <Row icon={<UserRound size={18} />} label="О себе">
          {peer.bio}
        </Row>
      ) : null}
      {details?.description ? (
        <Row icon={<Info size={18} />} label="Описание">
          {details.description}
        </Row>
      ) : null}
      {publicLink ? <LinkRow link={publicLink} label="Публичная ссылка" /> : null}
      {details?.inviteLink ? (
        <LinkRow
          link={details.inviteLink}
          label="Ссылка-приглашение"
          action={
            <IconButton label="Сбросить ссылку" size="sm" onClick={() => void resetInvite(chat.id, refreshDetails)}>
              <RotateCcw size={16} />
            </IconButton>
          }
        />
      ) : null}
      {manages && details && chat.type !== "direct" ? (
        <ActionRow icon={<Settings size={18} />} onClick={onOpenSettings}>
          {settingsLabel}
        </ActionRow>
      ) : null}
      <div className="flex items-center gap-3 px-4 py-3">
        <span className="shrink-0 text-muted">
          <Bell size={18} />
        </span>
        <span className="flex-1 text-[15px] text-fg">Уведомления</span>
        <Switch
          label="Уведомления"
          checked={!muted}
          disabled={saving}
          onCheckedChange={(on) => void updateMine({ mutedUntil: on ? null : MUTE_FOREVER })}
        />
      </div>
      <ActionRow
        icon={chat.pinnedAt ? <PinOff size={18} /> : <Pin size={18} />}
        busy={saving}
        onClick={() => void updateMine({ pinned: chat.pinnedAt === null })}
      >
        {chat.pinnedAt ? "Открепить чат" : "Закрепить чат"}
      </ActionRow>
      <ActionRow
        icon={chat.archivedAt ? <ArchiveRestore size={18} /> : <Archive size={18} />}
        busy={saving}
        onClick={() => void updateMine({ archived: chat.archivedAt === null })}
      >
        {chat.archivedAt ? "Вернуть из архива" : "В архив"}
      </ActionRow>
    </div>
  );
}
