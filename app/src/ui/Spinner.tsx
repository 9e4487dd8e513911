import { cn } from "./cn";

export interface SpinnerProps {
  label?: string;
  /** Edge length in px; controls that embed a spinner pass their icon size. */
  size?: number;
  className?: string;
}

export function Spinner({ label = "Загрузка", size = 20, className }: SpinnerProps) {
  return (
    <span role="status" aria-label={label} className={cn("inline-flex shrink-0", className)} style={{ width: size, height: size }}>
      <svg viewBox="0 0 24 24" fill="none" aria-hidden="true" className="size-full animate-spin">
        <circle cx="12" cy="12" r="9" stroke="currentColor" strokeWidth="3" opacity="0.2" />
        <path d="M21 12a9 9 0 0 0-9-9" stroke="currentColor" strokeWidth="3" strokeLinecap="round" />
      </svg>
    </span>
  );
}
