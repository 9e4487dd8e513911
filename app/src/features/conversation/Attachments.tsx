import type { Attachment } from "@vexo/shared";
import { FileText } from "lucide-react";
import { cn } from "@/ui/cn";
import { formatBytes } from "@/lib/format";

/** The files a message carries: each as its name and size. */
export function Attachments({ attachments, mine }: { attachments: readonly Attachment[]; mine: boolean }) {
  if (attachments.length === 0) return null;
  return (
    <ul className="mb-1 flex flex-col gap-1">
      {attachments.map((file) => (
        <li
          key={file.id}
          className={cn("flex items-center gap-2.5 rounded-xl px-2.5 py-2", mine ? "bg-white/15" : "bg-surface-2")}
        >
          <FileText size={20} aria-hidden="true" className="shrink-0 opacity-80" />
          <span className="flex min-w-0 flex-col">
            <span className="truncate text-sm font-medium">{file.fileName}</span>
            <span className={cn("text-xs", mine ? "text-white/70" : "text-muted")}>{formatBytes(file.size)}</span>
          </span>
        </li>
      ))}
    </ul>
  );
}
