import { cn } from "./cn";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "outline" | "danger";
export type ButtonSize = "sm" | "md" | "lg";

const SIZES: Record<ButtonSize, string> = {
  sm: "h-9 px-3.5 text-sm gap-1.5",
  md: "h-11 px-5 text-[15px] gap-2",
  lg: "h-13 px-6 text-base gap-2.5",
};

const VARIANTS: Record<ButtonVariant, string> = {
  primary:
    "bg-accent-gradient text-white shadow-[0_8px_24px_-8px_rgb(91_63_224/0.6)] enabled:hover:brightness-110 disabled:shadow-none",
  secondary: "bg-surface-2 text-fg enabled:hover:bg-surface-3",
  ghost: "bg-transparent text-fg enabled:hover:bg-surface-2",
  outline: "border border-line-strong bg-transparent text-fg enabled:hover:bg-surface-2",
  danger: "bg-danger-soft text-danger enabled:hover:bg-danger enabled:hover:text-white",
};

/**
 * The button's look, for a stand-in that must draw exactly like one without the animation
 * library (the crash screen, which must show whatever failed to load).
 */
export function buttonClass({
  variant = "primary",
  size = "md",
  block = false,
  className,
}: { variant?: ButtonVariant; size?: ButtonSize; block?: boolean; className?: string | undefined } = {}): string {
  return cn(
    "inline-flex select-none items-center justify-center rounded-control font-semibold whitespace-nowrap",
    "transition-[color,background-color,border-color,filter,box-shadow] duration-200",
    "disabled:cursor-not-allowed disabled:opacity-50",
    SIZES[size],
    VARIANTS[variant],
    block && "w-full",
    className,
  );
}
