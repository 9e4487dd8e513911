import type { Attachment } from "@vexo/shared";
import { FileText, ImageOff, Lock } from "lucide-react";
import { useState } from "react";
import { formatBytes } from "@/lib/format";
import { attachmentUrl, saveBlob } from "@/lib/media";
import { services } from "@/lib/services";
import { useSettings } from "@/stores/settings";
import { cn, Dialog, Skeleton, Spinner, toast } from "@/ui";
import { VideoNote, VideoPlayer, VoiceNote } from "./note-players";
import { resolveAttachment, singleImageAspect, sortAttachments, type ResolvedAttachment } from "./resolve-attachment";
import { usePlayerSource, type PlayerSource } from "./use-player-source";

export interface MessageAttachmentsProps {
  attachments: readonly Attachment[];
  /** The user's own message: colours for the accent bubble. */
  mine: boolean;
}

const sourceOf = (a: ResolvedAttachment): PlayerSource => ({ name: a.name, load: () => attachmentUrl(a.record, a.secret) });

/** A message's attachments: notes with their players, videos, one image grid, then file cards. */
export function MessageAttachments({ attachments, mine }: MessageAttachmentsProps) {
  const autoDownload = useSettings((state) => state.autoDownload);
  const { e2ee } = services();
  const sorted = sortAttachments(attachments.map((a) => resolveAttachment(a, (id) => e2ee.fileSecret(id))));
  const [viewing, setViewing] = useState<{ url: string; name: string } | null>(null);
  if (attachments.length === 0) return null;

  return (
    <div className="flex flex-col gap-2" data-testid="message-attachments">
      {sorted.notes.map((a) =>
        a.kind === "voice" ? (
          <VoiceNote key={a.record.id} source={sourceOf(a)} durationMs={a.durationMs} waveform={a.waveform} mine={mine} eager={autoDownload} />
        ) : (
          <VideoNote key={a.record.id} source={sourceOf(a)} durationMs={a.durationMs} eager={autoDownload} />
        ),
      )}
      {sorted.videos.map((a) => (
        <VideoPlayer key={a.record.id} source={sourceOf(a)} />
      ))}
      {sorted.images.length > 0 ? <ImageGrid images={sorted.images} onOpen={(url, name) => setViewing({ url, name })} /> : null}
      {sorted.files.map((a) => (
        <FileCard key={a.record.id} file={a} mine={mine} />
      ))}
      <Dialog open={viewing !== null} onOpenChange={(open) => {
          if (!open) setViewing(null);
        }} title="Изображение" wide>
        {viewing ? <img src={viewing.url} alt={viewing.name} className="mx-auto max-h-[70vh] max-w-full object-contain" /> : null}
      </Dialog>
    </div>
  );
}

function ImageGrid({ images, onOpen }: { images: ResolvedAttachment[]; onOpen: (url: string, name: string) => void }) {
  if (images.length === 1) {
    const [image] = images as [ResolvedAttachment];
    return (
      <div className="w-[360px] max-w-full" data-testid="image-grid">
        <ImageTile image={image} aspect={singleImageAspect(image.width, image.height)} onOpen={onOpen} />
      </div>
    );
  }
  return (
    <div className="grid w-[320px] max-w-full grid-cols-2 gap-1" data-testid="image-grid">
      {images.map((image) => (
        <ImageTile key={image.record.id} image={image} aspect={1} onOpen={onOpen} />
      ))}
    </div>
  );
}

function ImageTile({ image, aspect, onOpen }: { image: ResolvedAttachment; aspect: number; onOpen: (url: string, name: string) => void }) {
  const { url, state } = usePlayerSource(sourceOf(image), true);
  const [broken, setBroken] = useState(false);
  const failed = broken || state === "error";
  return (
    <button
      type="button"
      aria-label={`Открыть изображение ${image.name}`}
      onClick={() => {
        if (url && !failed) onOpen(url, image.name);
      }}
      style={{ aspectRatio: aspect }}
      className="relative block w-full overflow-hidden rounded-xl bg-surface-2"
      data-testid="image-tile"
    >
      {failed ? (
        <span className="absolute inset-0 flex items-center justify-center text-muted">
          <ImageOff size={24} aria-label="Не удалось загрузить" />
        </span>
      ) : url ? (
        <img src={url} alt="" draggable={false} onError={() => setBroken(true)} className="size-full object-cover" />
      ) : (
        <Skeleton className="absolute inset-0 rounded-none" />
      )}
      {image.record.encrypted ? (
        <span className="absolute top-1.5 right-1.5 flex size-5 items-center justify-center rounded-full bg-black/50 text-white">
          <Lock size={11} aria-label="Зашифровано" />
        </span>
      ) : null}
    </button>
  );
}

function FileCard({ file, mine }: { file: ResolvedAttachment; mine: boolean }) {
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (busy) return;
    setBusy(true);
    try {
      saveBlob(await attachmentUrl(file.record, file.secret), file.name);
    } catch {
      toast("Не удалось скачать файл", "error");
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      onClick={() => void save()}
      className={cn(
        "flex w-[260px] max-w-full items-center gap-3 rounded-xl p-2 text-left",
        mine ? "bg-white/15 hover:bg-white/20" : "bg-surface-2 hover:bg-surface-3",
      )}
      data-testid="file-card"
    >
      <span className={cn("flex size-10 shrink-0 items-center justify-center rounded-lg", mine ? "bg-white text-accent" : "bg-accent-gradient text-white")}>
        {busy ? <Spinner size={18} /> : <FileText size={18} aria-hidden="true" />}
      </span>
      <span className="flex min-w-0 flex-col">
        <span className="flex items-center gap-1 font-medium">
          <span className="truncate" data-selectable>
            {file.name}
          </span>
          {file.record.encrypted ? <Lock size={12} className="shrink-0" aria-label="Зашифровано" /> : null}
        </span>
        <span className={cn("text-xs", mine ? "text-white/75" : "text-muted")}>{formatBytes(file.size)}</span>
      </span>
    </button>
  );
}
