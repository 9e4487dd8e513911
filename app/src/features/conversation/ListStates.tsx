import { Lock, MessageCircle } from "lucide-react";
import { EmptyState } from "@/ui/EmptyState";
import { Skeleton } from "@/ui/Skeleton";
import { cn } from "@/ui/cn";

const SKELETON_WIDTHS = ["60%", "40%", "72%", "30%", "55%"];

/** Stand-ins for the first page while it loads: left, right, left, right, left. */
export function SkeletonBubbles() {
  return (
    <div aria-hidden="true" className="flex flex-col gap-3 px-4 py-4">
      {SKELETON_WIDTHS.map((width, i) => (
        <div key={i} className={cn("flex", i % 2 === 0 ? "justify-start" : "justify-end")}>
          <Skeleton className="h-11 rounded-bubble" style={{ width }} />
        </div>
      ))}
    </div>
  );
}

export function EmptyHistory({ encrypted }: { encrypted: boolean }) {
  return (
    <div className="flex flex-1 items-center justify-center">
      {encrypted ? (
        <EmptyState
          icon={<Lock size={28} />}
          title="Сообщений пока нет"
          text="Сообщения в этом чате защищены сквозным шифрованием"
        />
      ) : (
        <EmptyState icon={<MessageCircle size={28} />} title="Сообщений пока нет" text="Напишите первое сообщение 👋" />
      )}
    </div>
  );
}

export function HistoryError({ text }: { text: string }) {
  return (
    <div className="flex flex-1 items-center justify-center px-8 text-center">
      <p role="alert" className="text-sm text-danger">
        {text}
      </p>
    </div>
  );
}

export function TypingBubble() {
  return (
    <div className="flex px-4 pb-2" aria-hidden="true">
      <div className="flex items-center gap-1 rounded-bubble rounded-bl-[6px] bg-bubble-in px-3.5 py-3 shadow-soft">
        {[0, 0.15, 0.3].map((delay) => (
          <span
            key={delay}
            className="size-2 animate-typing-dot rounded-full bg-muted"
            style={{ animationDelay: `${delay}s` }}
          />
        ))}
      </div>
    </div>
  );
}
