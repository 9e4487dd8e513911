import type { DoriPreview, Message } from "@vexo/shared";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { ArrowLeft, Link2, Megaphone, Users } from "lucide-react";
import { useState } from "react";
import { keys } from "@/cache";
import { chatsQuery } from "@/hooks/data";
import { humanError } from "@/lib/api-error";
import { formatDayLabel, plural } from "@/lib/format";
import { services } from "@/lib/services";
import { useUi, type DoriPreviewRef } from "@/stores/ui";
import { Avatar, Button, EmptyState, IconButton, Spinner, toast } from "@/ui";

export const previewKey = (preview: DoriPreviewRef) => ["preview", preview.kind, preview.value] as const;

async function fetchPreview(preview: DoriPreviewRef): Promise<DoriPreview | null> {
  const { api } = services();
  const record = preview.kind === "username" ? await api.channels.byUsername(preview.value) : await api.invites.preview(preview.value);
  return record ?? null;
}

/** "@name · 1 234 подписчика" for a channel, "5 участников" for a group reached by invitation. */
export function memberLine(record: Pick<DoriPreview, "type" | "username" | "memberCount">): string {
  const n = record.memberCount;
  const count =
    record.type === "channel"
      ? `${n} ${plural(n, "подписчик", "подписчика", "подписчиков")}`
      : `${n} ${plural(n, "участник", "участника", "участников")}`;
  return record.username ? `@${record.username} · ${count}` : count;
}

/** Posts worth a card: no service notes, and something to show. */
export function visiblePosts(posts: readonly Message[]): Message[] {
  return posts.filter((post) => post.kind !== "system" && (Boolean(post.body) || post.attachments.length > 0));
}

/**
 * After joining, every view of the chat from outside is out of date: the preview would offer to
 * join again, and the channel search would still say the user is not in it.
 */
async function afterJoining(queryClient: QueryClient): Promise<void> {
  void queryClient.invalidateQueries({ queryKey: ["preview"] });
  void queryClient.invalidateQueries({ queryKey: ["search", "channels"] });
  // The list is read afresh whether or not a list is on screen, so the chat is in it when opened.
  await queryClient.invalidateQueries({ queryKey: keys.chats, refetchType: "none" });
  try {
    await queryClient.fetchQuery(chatsQuery(services()));
  } catch {
    // The join itself went through: the user is a member whatever the list says. The list stays
    // marked stale, so its query reads it again (with its retries) wherever it is shown.
  }
}

function PostCard({ post }: { post: Message }) {
  const files = post.attachments.length;
  return (
    <article className="rounded-card border border-line bg-surface px-4 py-3 shadow-soft" data-post={post.id}>
      {post.body ? (
        <p className="text-[length:var(--message-font)] break-words whitespace-pre-wrap text-fg" data-selectable="">
          {post.body}
        </p>
      ) : null}
      <div className="mt-1.5 flex items-center gap-2 text-xs text-muted">
        {files > 0 ? <span>{`📎 ${files} ${plural(files, "вложение", "вложения", "вложений")}`}</span> : null}
        <span className="ml-auto">{formatDayLabel(post.createdAt)}</span>
      </div>
    </article>
  );
}

/** A channel or group seen before joining it, with its latest posts and the way in. */
export function DoriPreviewView({ preview }: { preview: DoriPreviewRef }) {
  const queryClient = useQueryClient();
  const found = useQuery({ queryKey: previewKey(preview), queryFn: () => fetchPreview(preview), retry: false });
  const [joining, setJoining] = useState(false);
  const record = found.data ?? null;

  const join = async () => {
    if (record === null || joining) return;
    const ui = useUi.getState();
    if (record.isMember) {
      ui.openDori(record.id);
      return;
    }
    setJoining(true);
    try {
      const { api } = services();
      const chat = preview.kind === "invite" ? await api.invites.join(preview.value) : await api.chats.join(record.id);
      if (chat === undefined) throw new Error("the server answered the join with nothing");
      await afterJoining(queryClient);
      ui.openDori(chat.id);
      toast(record.type === "channel" ? "Вы подписались на канал" : "Вы вступили в группу", "success");
    } catch (error) {
      toast(humanError(error), "error");
      setJoining(false);
    }
  };

  return (
    <section aria-label={record?.title ?? "Предпросмотр"} className="flex h-full min-w-0 flex-col bg-bg" data-preview={`${preview.kind}:${preview.value}`}>
      <header className="flex h-[60px] shrink-0 items-center gap-2 border-b border-line px-3" data-vexo-drag-region="">
        <IconButton label="Закрыть" size="sm" onClick={() => useUi.getState().closePreview()}>
          <ArrowLeft size={18} />
        </IconButton>
        <h2 className="min-w-0 truncate font-semibold text-fg">{record?.title ?? "Загрузка…"}</h2>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {found.isPending ? (
          <div className="flex h-full items-center justify-center">
            <Spinner />
          </div>
        ) : record === null ? (
          <EmptyState
            icon={<Link2 size={26} />}
            title="Ссылка не работает"
            text={found.isError ? humanError(found.error) : "Канал не найден или ссылка устарела"}
          />
        ) : (
          <div className="mx-auto flex w-full max-w-[640px] flex-col items-center gap-3 px-6 py-10 text-center">
            <Avatar id={record.id} name={record.title} src={record.avatarUrl} size="xl" />
            <h3 className="flex items-center gap-2 text-xl font-semibold text-fg">
              {record.type === "channel" ? <Megaphone size={18} aria-label="Канал" /> : <Users size={18} aria-label="Группа" />}
              <span data-selectable="">{record.title}</span>
            </h3>
            <p className="text-sm text-muted" data-part="members">
              {memberLine(record)}
            </p>
            {record.description ? (
              <p className="max-w-[460px] text-sm whitespace-pre-wrap text-fg" data-selectable="">
                {record.description}
              </p>
            ) : null}
            <Button size="lg" className="mt-2 min-w-[220px]" loading={joining} onClick={() => void join()}>
              {record.isMember ? "Открыть" : record.type === "channel" ? "Подписаться" : "Вступить в группу"}
            </Button>
            <div className="mt-6 flex w-full flex-col gap-3 text-left">
              {visiblePosts(record.posts).map((post) => (
                <PostCard key={post.id} post={post} />
              ))}
            </div>
          </div>
        )}
      </div>
    </section>
  );
}
