import type { MediaTab } from "@vexo/shared";
import { infiniteQueryOptions, useInfiniteQuery } from "@tanstack/react-query";
import { CircleUserRound, FileText, Image, Mic, type LucideIcon } from "lucide-react";
import { useState } from "react";
import type { HistoryPage } from "@/cache";
import { MessageAttachments } from "@/features/conversation/MessageAttachments";
import { answered } from "@/hooks/data";
import { formatDayLabel } from "@/lib/format";
import { services } from "@/lib/services";
import { Button, cn, Segmented, Spinner } from "@/ui";
import { MediaGrid } from "./MediaGrid";

export const MEDIA_PAGE_SIZE = 30;

export const MEDIA_TABS: readonly { value: MediaTab; label: string; empty: string; icon: LucideIcon }[] = [
  { value: "media", label: "Медиа", empty: "Фото и видео появятся здесь", icon: Image },
  { value: "file", label: "Файлы", empty: "Документов пока нет", icon: FileText },
  { value: "voice", label: "Голосовые", empty: "Голосовых сообщений пока нет", icon: Mic },
  { value: "video_note", label: "Кружки", empty: "Видеосообщений пока нет", icon: CircleUserRound },
];

/** One tab's history, newest first, 30 messages a page; sealed messages opened before they show. */
export function mediaQuery(doriId: string, tab: MediaTab) {
  return infiniteQueryOptions({
    queryKey: ["media", doriId, tab],
    initialPageParam: null as string | null,
    queryFn: async ({ pageParam }): Promise<HistoryPage> => {
      const { api, e2ee } = services();
      const page = answered(
        await api.chats.media(doriId, { tab, limit: MEDIA_PAGE_SIZE, ...(pageParam === null ? {} : { before: pageParam }) }),
        "the media history",
      );
      return { items: await e2ee.openAll(page.items), nextCursor: page.nextCursor };
    },
    getNextPageParam: (last: HistoryPage) => last.nextCursor,
  });
}

/** The chat's photos and videos, files, voice notes and video notes, a tab each. */
export function MediaHistory({ doriId }: { doriId: string }) {
  const [tab, setTab] = useState<MediaTab>("media");
  const history = useInfiniteQuery(mediaQuery(doriId, tab));
  const shown = MEDIA_TABS.find((entry) => entry.value === tab)!;
  const messages = history.data?.pages.flatMap((page) => page.items) ?? [];
  const Icon = shown.icon;

  let content;
  if (history.isPending) {
    content = (
      <div className="flex justify-center py-6">
        <Spinner size={22} />
      </div>
    );
  } else if (messages.length === 0) {
    content = (
      <div className="flex flex-col items-center gap-2 py-6 text-center text-sm text-muted">
        <Icon size={26} aria-hidden="true" />
        {shown.empty}
      </div>
    );
  } else if (tab === "media") {
    content = <MediaGrid messages={messages} />;
  } else {
    content = (
      <ul className={cn("flex flex-col gap-3", tab === "video_note" && "items-center")}>
        {messages.map((message) => (
          <li key={message.id} className={cn("flex flex-col gap-1", tab === "video_note" && "items-center")} data-testid="media-entry">
            <span className="text-xs text-muted">{formatDayLabel(message.createdAt)}</span>
            <MessageAttachments attachments={message.attachments} mine={false} />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <section className="flex flex-col gap-3 px-4" aria-label="Медиа и файлы">
      <h3 className="px-1 text-sm font-semibold text-muted">Медиа и файлы</h3>
      <Segmented size="sm" label="Тип вложений" value={tab} onChange={setTab} options={MEDIA_TABS} />
      {content}
      {history.hasNextPage ? (
        <Button variant="secondary" size="sm" loading={history.isFetchingNextPage} onClick={() => void history.fetchNextPage()}>
          Показать ещё
        </Button>
      ) : null}
    </section>
  );
}
