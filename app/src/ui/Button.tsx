import { motion, type HTMLMotionProps } from "framer-motion";
import { forwardRef, type ReactNode } from "react";
import { buttonClass, type ButtonSize, type ButtonVariant } from "./button-class";
import { Spinner } from "./Spinner";

export type { ButtonSize, ButtonVariant };

export interface ButtonProps extends Omit<HTMLMotionProps<"button">, "children"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  icon?: ReactNode;
  block?: boolean;
  children?: ReactNode;
}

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
      className={buttonClass({ variant, size, block, className })}
    >
      {loading ? <Spinner size={16} /> : icon}
      {children}
    </motion.button>
  );
});
