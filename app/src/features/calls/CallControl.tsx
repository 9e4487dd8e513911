import type { ReactNode } from "react";
import { cn, Tooltip } from "@/ui";

// The round buttons of the dark call screen: its fixed colours, not the theme's.

export type CallControlTone = "dim" | "light" | "danger";

const TONES: Record<CallControlTone, string> = {
  dim: "bg-white/12 text-white hover:bg-white/20",
  // A switched-off microphone or camera stands out light.
  light: "bg-white text-[#14121c] hover:bg-white/90",
  danger: "bg-[#e5484d] text-white hover:bg-[#f2555a]",
};

export interface CallControlProps {
  label: string;
  onClick: () => void;
  tone?: CallControlTone;
  wide?: boolean;
  small?: boolean;
  children: ReactNode;
}

export function CallControl({ label, onClick, tone = "dim", wide = false, small = false, children }: CallControlProps) {
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        onClick={onClick}
        className={cn(
          "inline-flex shrink-0 items-center justify-center rounded-full transition-colors",
          small ? "h-9" : "h-12",
          wide ? (small ? "w-14" : "w-20") : small ? "w-9" : "w-12",
          TONES[tone],
        )}
      >
        {children}
      </button>
    </Tooltip>
  );
}
