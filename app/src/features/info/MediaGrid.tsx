import type { Message } from "@vexo/shared";
import { ImageOff, Lock, Play } from "lucide-react";
import { useEffect, useState } from "react";
import { claimPlayback } from "@/features/conversation/playback";
import { resolveAttachment, type ResolvedAttachment } from "@/features/conversation/resolve-attachment";
import { usePlayerSource } from "@/features/conversation/use-player-source";
import { attachmentUrl, loadedAttachmentUrl } from "@/lib/media";
import { services } from "@/lib/services";
import { Dialog, Skeleton, Spinner } from "@/ui";

/** Every photo and video of the messages, in message order, then attachment order. */
export function gridItems(messages: readonly Message[], fileSecret: Parameters<typeof resolveAttachment>[1]): ResolvedAttachment[] {
  return messages
    .flatMap((message) => message.attachments.map((a) => resolveAttachment(a, fileSecret)))
    .filter((a) => a.kind === "image" || a.kind === "video");
}

export const isVideo = (a: ResolvedAttachment) => a.kind === "video" || a.mime.startsWith("video/");

interface Viewing {
  url: string;
  video: boolean;
  name: string;
}

/** A video's first frame, when the page holds the file already (the conversation showed it). */
function useLoadedFrame(item: ResolvedAttachment): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    loadedAttachmentUrl(item.record)?.then(
      (loaded) => current && setUrl(loaded),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [item.record]);
  return url;
}

function Thumb({ item, onOpen }: { item: ResolvedAttachment; onOpen: (viewing: Viewing) => void }) {
  const video = isVideo(item);
  // Pictures load when shown. A video is fetched whole (and, sealed, opened whole), so the grid
  // asks for it only when it is opened; one the page already holds shows its first frame.
  const { url, state, ensure } = usePlayerSource({ name: item.name, load: () => attachmentUrl(item.record, item.secret) }, item.readable && !video);
  const frame = useLoadedFrame(item);
  const [broken, setBroken] = useState(false);
  const failed = broken || state === "error";

  const open = async () => {
    if (!item.readable || failed) return;
    const loaded = url ?? (await ensure());
    if (loaded) onOpen({ url: loaded, video, name: item.name });
  };

  let face;
  if (!item.readable) {
    face = (
      <span className="absolute inset-0 flex items-center justify-center text-muted">
        <Lock size={18} aria-hidden="true" />
      </span>
    );
  } else if (failed) {
    face = null;
  } else if (video) {
    const shown = frame ?? url;
    face = shown ? (
      <video src={shown} muted preload="metadata" playsInline className="size-full object-cover" onError={() => setBroken(true)} />
    ) : (
      <span className="absolute inset-0 bg-black/80" />
    );
  } else {
    face = url ? (
      <img src={url} alt="" draggable={false} onError={() => setBroken(true)} className="size-full object-cover" />
    ) : (
      <Skeleton className="absolute inset-0 rounded-none" />
    );
  }

  return (
    <button
      type="button"
      aria-label={video ? "Открыть видео" : "Открыть фото"}
      onClick={() => void open()}
      className="relative aspect-square overflow-hidden rounded-lg bg-surface-2"
      data-testid="media-thumb"
      data-state={!item.readable ? "locked" : failed ? "failed" : "ready"}
    >
      {face}
      {video && item.readable && !failed ? (
        <span className="absolute inset-0 flex items-center justify-center">
          <span className="flex size-9 items-center justify-center rounded-full bg-black/55 text-white">
            {state === "loading" ? <Spinner size={16} /> : <Play size={16} aria-hidden="true" />}
          </span>
        </span>
      ) : null}
      {failed ? (
        <span className="absolute inset-0 flex items-center justify-center text-subtle">
          <ImageOff size={18} aria-hidden="true" />
        </span>
      ) : null}
    </button>
  );
}

/** Photos and videos as a three-column grid of square thumbnails, opened in a dialog. */
export function MediaGrid({ messages }: { messages: readonly Message[] }) {
  const { e2ee } = services();
  const items = gridItems(messages, (id) => e2ee.fileSecret(id));
  const [viewing, setViewing] = useState<Viewing | null>(null);
  return (
    <>
      <div className="grid grid-cols-3 gap-1" data-testid="media-grid">
        {items.map((item) => (
          <Thumb key={item.record.id} item={item} onOpen={setViewing} />
        ))}
      </div>
      <Dialog
        open={viewing !== null}
        onOpenChange={(open) => {
          if (!open) setViewing(null);
        }}
        title={viewing?.video ? "Видео" : "Фото"}
        wide
      >
        {viewing?.video ? (
          <video
            src={viewing.url}
            controls
            autoPlay
            playsInline
            className="mx-auto max-h-[70vh] max-w-full"
            onPlay={(event) => claimPlayback(event.currentTarget)}
          />
        ) : viewing ? (
          <img src={viewing.url} alt={viewing.name} className="mx-auto max-h-[70vh] max-w-full object-contain" />
        ) : null}
      </Dialog>
    </>
  );
}
