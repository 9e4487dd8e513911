import type { CSSProperties } from "react";
import { cn } from "./cn";

export interface SkeletonProps {
  /** The caller sets the size. */
  style?: CSSProperties;
  className?: string;
}

export function Skeleton({ style, className }: SkeletonProps) {
  return (
    <div aria-hidden="true" style={style} className={cn("relative overflow-hidden rounded-lg bg-surface-2", className)}>
      <div
        className="absolute inset-0 animate-shimmer bg-linear-to-r from-transparent via-white/40 to-transparent dark:via-white/5"
        style={{ transform: "translateX(-100%)" }}
      />
    </div>
  );
}
