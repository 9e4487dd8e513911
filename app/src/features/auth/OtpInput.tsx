import { motion } from "framer-motion";
import { useEffect, useRef, useState } from "react";
import { cn } from "@/ui";

export interface OtpInputProps {
  length?: number;
  value: string;
  onChange: (digits: string) => void;
  onComplete: (digits: string) => void;
  disabled?: boolean;
  error?: boolean;
}

/** The digits of a typed or pasted text, at most `length` of them. */
export function otpDigits(text: string, length: number): string {
  return text.replace(/\D/g, "").slice(0, length);
}

const SHAKE = { x: [0, -10, 10, -6, 6, 0] };

export function OtpInput({ length = 6, value, onChange, onComplete, disabled = false, error = false }: OtpInputProps) {
  const input = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  const active = Math.min(value.length, length - 1);

  // Focused when created, and again whenever a check that disabled it is over.
  useEffect(() => {
    if (!disabled) input.current?.focus();
  }, [disabled]);

  return (
    <motion.div
      className="relative flex justify-center gap-2"
      onClick={() => input.current?.focus()}
      animate={error ? SHAKE : { x: 0 }}
      transition={{ duration: 0.4 }}
    >
      {/* No length limit on the field itself: a pasted "12-34-56" must reach the digit filter whole. */}
      <input
        ref={input}
        value={value}
        onChange={(event) => {
          const digits = otpDigits(event.target.value, length);
          onChange(digits);
          if (digits.length === length) onComplete(digits);
        }}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        disabled={disabled}
        inputMode="numeric"
        autoComplete="one-time-code"
        pattern="\d*"
        aria-label="Код подтверждения"
        className="absolute inset-0 z-10 h-full w-full cursor-text bg-transparent text-transparent caret-transparent opacity-0 outline-none disabled:cursor-not-allowed"
      />
      {Array.from({ length }, (_, index) => {
        const digit = value[index];
        const isActive = focused && index === active;
        return (
          <div
            key={index}
            data-otp-box=""
            className={cn(
              "relative flex h-14 w-12 items-center justify-center rounded-control border bg-surface text-2xl font-semibold text-fg tabular-nums transition-[border-color,box-shadow] duration-150",
              error ? "border-danger" : "border-line-strong",
              isActive && "border-transparent ring-2 ring-[var(--ring)]",
              disabled && "opacity-60",
            )}
          >
            {digit !== undefined ? (
              <motion.span key={digit + index} initial={{ scale: 0.4, opacity: 0 }} animate={{ scale: 1, opacity: 1 }} transition={{ type: "spring", stiffness: 520, damping: 24 }}>
                {digit}
              </motion.span>
            ) : isActive ? (
              <span aria-hidden="true" className="h-7 w-0.5 animate-pulse rounded-full bg-accent" />
            ) : null}
          </div>
        );
      })}
    </motion.div>
  );
}
