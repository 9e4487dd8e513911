import type { DoriDetails, PublicUser } from "@vexo/shared";
import { skipToken, useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { keys, type CachedChats } from "@/cache";
import { services } from "@/lib/services";

// What the call screens show of a chat: its title and avatar from the chat list when it is
// cached, else from the chat's details, which also name the members.

export interface CallChatView {
  title: string;
  avatarUrl: string | null;
  members: ReadonlyMap<string, PublicUser>;
}

export function useCallChat(doriId: string | null): CallChatView | undefined {
  const list = useQuery<CachedChats>({ queryKey: keys.chats, queryFn: skipToken });
  const details = useQuery<DoriDetails>({
    queryKey: keys.dori(doriId ?? "none"),
    queryFn: doriId
      ? async () => {
          const found = await services().api.chats.get(doriId);
          if (!found) throw new Error("the server answered without the chat");
          return found;
        }
      : skipToken,
  });
  const summary = doriId ? list.data?.chats.find((chat) => chat.id === doriId) : undefined;
  const record = details.data;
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
