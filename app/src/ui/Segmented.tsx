import { motion } from "framer-motion";
import { useId } from "react";
import { cn } from "./cn";

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
  /** Extra look of this option alone (e.g. dimmed when it cannot be used). */
  className?: string;
  /** Styles the option's label, e.g. a text size the option stands for. */
  labelClassName?: string;
}

export interface SegmentedProps<T extends string> {
  value: T;
  onChange: (value: T) => void;
  options: readonly SegmentedOption<T>[];
  label: string;
  size?: "sm" | "md";
  className?: string;
}

const PILL_SPRING = { type: "spring", stiffness: 500, damping: 38 } as const;

export function Segmented<T extends string>({ value, onChange, options, label, size = "md", className }: SegmentedProps<T>) {
  // The pill is shared by the options of this control only, so it slides between them.
  const pillId = useId();
  return (
    <div role="radiogroup" aria-label={label} className={cn("flex rounded-control bg-surface-2 p-1", className)}>
      {options.map((option) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={selected}
            onClick={() => onChange(option.value)}
            className={cn(
              "relative flex flex-1 basis-0 items-center justify-center font-medium transition-colors",
              size === "sm" ? "h-8 px-2.5 text-[13px]" : "h-10 px-3 text-sm",
              selected ? "text-fg" : "text-muted hover:text-fg",
              option.className,
            )}
          >
            {selected ? (
              <motion.span
                layoutId={pillId}
                transition={PILL_SPRING}
                className="absolute inset-0 rounded-[10px] bg-surface shadow-soft"
              />
            ) : null}
            <span className={cn("relative", option.labelClassName)}>{option.label}</span>
          </button>
        );
      })}
    </div>
  );
}
