import { FileText, RotateCw, X } from "lucide-react";
import { formatBytes } from "@/lib/format";
import { cn } from "@/ui/cn";
import { isUploading, type PendingFile } from "./pending-files";

/** Never narrower than this share, so a file that has just started still shows a bar. */
const MIN_PROGRESS = 0.08;

export interface AttachmentStripProps {
  files: readonly PendingFile[];
  onRemove: (localId: string) => void;
  onRetry: (localId: string) => void;
}

/** The files of the message being written, one tile each. */
export function AttachmentStrip({ files, onRemove, onRetry }: AttachmentStripProps) {
  return (
    <ul aria-label="Вложения" className="flex gap-2 overflow-x-auto px-3 pt-3">
      {files.map((pending) => (
        <li
          key={pending.localId}
          data-state={pending.error !== undefined ? "failed" : pending.result ? "ready" : "uploading"}
          className="relative size-20 shrink-0 overflow-hidden rounded-[14px] border border-line bg-surface-2"
        >
          {pending.preview ? (
            <img src={pending.preview} alt="" className="size-full object-cover" />
          ) : (
            <div className="flex size-full flex-col items-center justify-center gap-1 px-1.5 text-center">
              <FileText size={22} className="text-muted" aria-hidden="true" />
              <span className="w-full truncate text-[11px] font-medium text-fg">{pending.file.name}</span>
              <span className="text-[10px] text-muted">{formatBytes(pending.file.size)}</span>
            </div>
          )}
          {isUploading(pending) ? (
            <div className="absolute inset-x-1.5 bottom-1.5 h-1 overflow-hidden rounded-full bg-black/25" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(pending.progress * 100)}>
              <div className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${Math.max(MIN_PROGRESS, pending.progress) * 100}%` }} />
            </div>
          ) : null}
          {pending.error !== undefined ? (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-1 bg-danger/80 text-xs font-semibold text-white" title={pending.error}>
              Ошибка
              <button
                type="button"
                aria-label={`Повторить загрузку ${pending.file.name}`}
                onClick={() => onRetry(pending.localId)}
                className="flex size-6 items-center justify-center rounded-full bg-black/30 hover:bg-black/50"
              >
                <RotateCw size={13} aria-hidden="true" />
              </button>
            </div>
          ) : null}
          <button
            type="button"
            aria-label={`Убрать ${pending.file.name}`}
            onClick={() => onRemove(pending.localId)}
            className={cn("absolute right-1 top-1 flex size-5 items-center justify-center rounded-full bg-black/55 text-white hover:bg-black/75")}
          >
            <X size={12} aria-hidden="true" />
          </button>
        </li>
      ))}
    </ul>
  );
}
