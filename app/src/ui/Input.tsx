import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from "react";
import { cn } from "./cn";

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  leading?: ReactNode;
  trailing?: ReactNode;
  inputClassName?: string;
}

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { label, hint, error, leading, trailing, inputClassName, id, className, ...rest },
  ref,
) {
  const generatedId = useId();
  const inputId = id ?? generatedId;
  const hasError = error !== undefined && error !== null && error !== false && error !== "";
  const hasHint = !hasError && hint !== undefined && hint !== null && hint !== false && hint !== "";
  const describedBy = hasError ? `${inputId}-error` : hasHint ? `${inputId}-hint` : undefined;

  return (
    <div className={cn("flex flex-col gap-1.5", className)}>
      {label ? (
        <label htmlFor={inputId} className="text-[13px] font-medium text-muted">
          {label}
        </label>
      ) : null}
      <div
        className={cn(
          "flex h-12 items-center gap-2 rounded-control border bg-surface px-3.5 transition-[border-color,box-shadow] duration-150",
          hasError ? "border-danger" : "border-line-strong",
          "focus-within:border-transparent focus-within:ring-2 focus-within:ring-[var(--ring)]",
        )}
      >
        {leading}
        <input
          ref={ref}
          {...rest}
          id={inputId}
          aria-invalid={hasError || undefined}
          aria-describedby={describedBy}
          className={cn(
            "h-full min-w-0 flex-1 bg-transparent text-[15px] text-fg outline-none placeholder:text-subtle",
            inputClassName,
          )}
        />
        {trailing}
      </div>
      {hasError ? (
        <p id={`${inputId}-error`} role="alert" className="text-[13px] text-danger">
          {error}
        </p>
      ) : hasHint ? (
        <p id={`${inputId}-hint`} className="text-[13px] text-muted">
          {hint}
        </p>
      ) : null}
    </div>
  );
});
