import { motion, type HTMLMotionProps } from "framer-motion";
import { forwardRef, type ReactNode } from "react";
import { cn } from "./cn";
import { Spinner } from "./Spinner";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "outline" | "danger";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends Omit<HTMLMotionProps<"button">, "children"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  icon?: ReactNode;
  block?: boolean;
  children?: ReactNode;
}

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

const PRESS = { type: "spring", stiffness: 520, damping: 30 } as const;

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "primary", size = "md", loading = false, icon, block = false, disabled, className, children, ...rest },
  ref,
) {
  const inert = Boolean(disabled || loading);
  return (
    <motion.button
      ref={ref}
      {...rest}
      disabled={inert}
      aria-busy={loading || undefined}
      whileTap={inert ? undefined : { scale: 0.97 }}
      transition={PRESS}
      className={cn(
        "inline-flex select-none items-center justify-center rounded-control font-semibold whitespace-nowrap",
        "transition-[color,background-color,border-color,filter,box-shadow] duration-200",
        "disabled:cursor-not-allowed disabled:opacity-50",
        SIZES[size],
        VARIANTS[variant],
        block && "w-full",
        className,
      )}
    >
      {loading ? <Spinner size={16} /> : icon}
      {children}
    </motion.button>
  );
});
