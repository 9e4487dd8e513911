import type { PublicUser } from "@vexo/shared";
import { useMemo } from "react";
import { useDoriDetails, useDoriSummary } from "@/hooks/data";

// What the call screens show of a chat: its title and avatar from the chat list when it is
// cached, else from the chat's details, which also name the members.

export interface CallChatView {
  title: string;
  avatarUrl: string | null;
  members: ReadonlyMap<string, PublicUser>;
}

export function useCallChat(doriId: string | null): CallChatView | undefined {
  const summary = useDoriSummary(doriId);
  const record = useDoriDetails(doriId).data;
  return useMemo(() => {
    const source = summary ?? record;
    if (!source) return undefined;
    return {
      title: source.title,
      avatarUrl: source.avatarUrl,
      members: new Map((record?.members ?? []).map((member) => [member.user.id, member.user])),
    };
  }, [summary, record]);
}
