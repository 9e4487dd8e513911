import { cn } from "./cn";

export interface CountBadgeProps {
  count: number;
  muted?: boolean;
  className?: string;
}

export function formatCount(count: number): string {
  return count > 999 ? "999+" : String(count);
}

export function CountBadge({ count, muted = false, className }: CountBadgeProps) {
  if (!(count > 0)) return null;
  return (
    <span
      className={cn(
        "inline-flex h-5 min-w-5 items-center justify-center rounded-full px-1.5 text-[11px] font-bold tabular-nums",
        muted ? "bg-surface-3 text-muted" : "bg-accent-gradient text-white",
        className,
      )}
    >
      {formatCount(count)}
    </span>
  );
}
