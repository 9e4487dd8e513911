import type { DoriDetails, DoriMember, MemberRole } from "@vexo/shared";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { useQueryClient } from "@tanstack/react-query";
import { Crown, LogOut, MoreHorizontal, Shield, UserPlus } from "lucide-react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useRealtime } from "@/stores/realtime";
import { useUi } from "@/stores/ui";
import { Avatar, Button, cn, confirmAction, menuContent, menuItem, toast } from "@/ui";
import { memberActions, memberHeading, roleLabel, type MemberAction } from "./member-rules";

function RoleBadge({ role }: { role: MemberRole }) {
  const label = roleLabel(role);
  if (label === null) return null;
  return (
    <span className="flex shrink-0 items-center gap-1 rounded-full bg-accent-soft px-2 py-0.5 text-xs font-medium text-accent">
      {role === "owner" ? <Crown size={12} aria-hidden="true" /> : <Shield size={12} aria-hidden="true" />}
      {label}
    </span>
  );
}

const ITEM_TEXT: Record<MemberAction, (member: DoriMember, details: DoriDetails) => string> = {
  toggleAdmin: (member) => (member.role === "admin" ? "Снять права админа" : "Сделать админом"),
  transfer: () => "Передать владение",
  remove: (_, details) => (details.type === "channel" ? "Удалить из канала" : "Удалить из группы"),
};

function MemberRow({ member, details, meId, online }: { member: DoriMember; details: DoriDetails; meId: string; online: boolean }) {
  const queryClient = useQueryClient();
  const { user } = member;
  const name = user.id === meId ? "Вы" : user.displayName || "Удалённый аккаунт";
  const actions = memberActions(details.role, meId, { userId: user.id, role: member.role });

  // Every item runs at once, the hand-over of ownership included.
  const run = async (action: MemberAction) => {
    const { api } = services();
    try {
      if (action === "remove") await api.chats.removeMember(details.id, user.id);
      else await api.chats.setRole(details.id, user.id, action === "transfer" ? "owner" : member.role === "admin" ? "member" : "admin");
      await queryClient.invalidateQueries({ queryKey: keys.dori(details.id) });
    } catch (error) {
      toast(humanError(error), "error");
    }
  };

  const body = (
    <>
      <Avatar id={user.id} name={user.displayName} src={user.avatarUrl} size="sm" online={online} deleted={user.deleted} />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-[15px] text-fg">{name}</span>
        {user.username ? <span className="truncate text-xs text-muted">@{user.username}</span> : null}
      </span>
      <RoleBadge role={member.role} />
    </>
  );
  const rowClass = "flex w-full items-center gap-3 rounded-control px-3 py-2 text-left";
  if (actions.length === 0) {
    return (
      <li className={rowClass} data-member={user.id}>
        {body}
      </li>
    );
  }
  return (
    <li data-member={user.id}>
      <Menu.Root>
        <Menu.Trigger asChild>
          <button type="button" aria-label={`Действия: ${user.displayName}`} className={cn(rowClass, "hover:bg-surface-2")}>
            {body}
            <MoreHorizontal size={16} className="shrink-0 text-muted" aria-hidden="true" />
          </button>
        </Menu.Trigger>
        <Menu.Portal>
          <Menu.Content align="end" sideOffset={4} className={menuContent}>
            {actions.map((action) => (
              <Menu.Item
                key={action}
                className={cn(menuItem, action === "remove" && "text-danger!")}
                onSelect={() => void run(action)}
              >
                {ITEM_TEXT[action](member, details)}
              </Menu.Item>
            ))}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
    </li>
  );
}

async function leave(details: DoriDetails, meId: string, refreshList: () => Promise<void>): Promise<void> {
  if (details.type === "channel" && details.role === "owner") {
    const confirmed = await confirmAction({
      title: "Покинуть канал?",
      text: "Канал перейдёт другому администратору, а если их нет — будет удалён вместе с постами.",
      confirmLabel: "Покинуть",
      danger: true,
    });
    if (!confirmed) return;
  }
  try {
    await services().api.chats.removeMember(details.id, meId);
    useUi.getState().openDori(null);
    await refreshList();
  } catch (error) {
    toast(humanError(error), "error");
  }
}

export interface MemberSectionProps {
  details: DoriDetails;
  meId: string;
  manages: boolean;
  onAdd: () => void;
}

/** Who is in the group or channel, what the user may do to each of them, and leaving it. */
export function MemberSection({ details, meId, manages, onAdd }: MemberSectionProps) {
  const queryClient = useQueryClient();
  const presence = useRealtime((state) => state.presence);
  return (
    <section className="flex flex-col gap-1 px-4" aria-label={memberHeading(details.type, manages)}>
      <div className="flex items-center justify-between px-1 py-1">
        <h3 className="text-sm font-semibold text-muted">{memberHeading(details.type, manages)}</h3>
        {manages ? (
          <Button variant="ghost" size="sm" icon={<UserPlus size={16} />} onClick={onAdd}>
            Добавить
          </Button>
        ) : null}
      </div>
      <ul className="flex flex-col">
        {details.members.map((member) => (
          <MemberRow
            key={member.user.id}
            member={member}
            details={details}
            meId={meId}
            online={presence[member.user.id]?.online ?? false}
          />
        ))}
      </ul>
      <Button
        variant="danger"
        className="mt-2"
        icon={<LogOut size={16} />}
        onClick={() => void leave(details, meId, () => queryClient.invalidateQueries({ queryKey: keys.chats }))}
      >
        {details.type === "channel" ? "Покинуть канал" : "Покинуть группу"}
      </Button>
    </section>
  );
}
