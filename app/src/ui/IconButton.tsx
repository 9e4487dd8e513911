import { motion, type HTMLMotionProps } from "framer-motion";
import { forwardRef, type ReactNode } from "react";
import { cn } from "./cn";
import { Tooltip } from "./Tooltip";

export type IconButtonSize = "sm" | "md" | "lg";
export type IconButtonVariant = "ghost" | "soft" | "primary";

export interface IconButtonProps extends Omit<HTMLMotionProps<"button">, "children"> {
  /** The accessible name, and the tooltip unless `tooltip` is false. */
  label: string;
  children?: ReactNode;
  size?: IconButtonSize;
  variant?: IconButtonVariant;
  tooltip?: boolean;
  active?: boolean;
}

const SIZES: Record<IconButtonSize, string> = { sm: "size-8", md: "size-10", lg: "size-12" };

const VARIANTS: Record<IconButtonVariant, string> = {
  ghost: "text-muted enabled:hover:bg-surface-2 enabled:hover:text-fg",
  soft: "bg-surface-2 text-fg enabled:hover:bg-surface-3",
  primary: "bg-accent-gradient text-white shadow-[0_8px_20px_-8px_rgb(91_63_224/0.7)]",
};

const PRESS = { type: "spring", stiffness: 600, damping: 28 } as const;

/** The icon button's look, for a stand-in that must draw exactly like one. */
export function iconButtonClass({
  size = "md",
  variant = "ghost",
  active = false,
  className,
}: { size?: IconButtonSize; variant?: IconButtonVariant; active?: boolean; className?: string | undefined } = {}): string {
  return cn(
    "inline-flex shrink-0 items-center justify-center rounded-full",
    "transition-[color,background-color,box-shadow] duration-150",
    "disabled:opacity-40",
    SIZES[size],
    // An active button replaces the variant's colours rather than competing with them.
    active ? "bg-accent-soft text-accent" : VARIANTS[variant],
    className,
  );
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, children, size = "md", variant = "ghost", tooltip = true, active = false, className, disabled, ...rest },
  ref,
) {
  const button = (
    <motion.button
      ref={ref}
      {...rest}
      type="button"
      disabled={disabled}
      aria-label={label}
      whileTap={disabled ? undefined : { scale: 0.9 }}
      transition={PRESS}
      className={iconButtonClass({ size, variant, active, className })}
    >
      {children}
    </motion.button>
  );
  return tooltip ? <Tooltip content={label}>{button}</Tooltip> : button;
});
