import type { DoriPreview } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { Megaphone } from "lucide-react";
import { plural } from "@/lib/format";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Avatar } from "@/ui";
import { SearchFailure, SectionHeading } from "./SearchFailure";
import { runsChannelSearch, useSettledSearch } from "./search-query";

export const channelSearchKey = (query: string) => ["search", "channels", query] as const;

/** "@name · 12 подписчиков"; a channel without a link name shows only its count. */
export function channelLine(channel: Pick<DoriPreview, "username" | "memberCount">): string {
  const count = `${channel.memberCount} ${plural(channel.memberCount, "подписчик", "подписчика", "подписчиков")}`;
  return channel.username ? `@${channel.username} · ${count}` : count;
}

function open(channel: DoriPreview) {
  const ui = useUi.getState();
  if (channel.isMember) ui.openDori(channel.id);
  else ui.openPreview({ kind: "username", value: channel.username ?? "" });
}

/** Public channels the server finds for the search text. */
export function ChannelSearchResults() {
  const query = useSettledSearch();
  const runs = runsChannelSearch(query);
  const found = useQuery({
    queryKey: channelSearchKey(query),
    queryFn: async () => (await services().api.channels.search(query))?.channels ?? [],
    enabled: runs,
  });

  if (!runs) return null;
  if (found.isError) {
    return (
      <section aria-label="Публичные каналы">
        <SectionHeading>Каналы</SectionHeading>
        <SearchFailure error={found.error} onRetry={() => void found.refetch()} />
      </section>
    );
  }
  const channels = found.data ?? [];
  if (channels.length === 0) return null;
  return (
    <section aria-label="Публичные каналы">
      <SectionHeading>Каналы</SectionHeading>
      <ul className="flex flex-col px-2">
        {channels.map((channel) => (
          <li key={channel.id}>
            <button
              type="button"
              onClick={() => open(channel)}
              className="flex w-full items-center gap-3 rounded-control px-2.5 py-2 text-left hover:bg-surface-2"
            >
              <Avatar id={channel.id} name={channel.title} src={channel.avatarUrl} size="sm" />
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="flex items-center gap-1.5 font-semibold text-fg">
                  <Megaphone size={14} aria-hidden="true" className="shrink-0 opacity-70" />
                  <span className="truncate">{channel.title}</span>
                </span>
                <span className="truncate text-sm text-muted">{channelLine(channel)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
