import * as RadixSwitch from "@radix-ui/react-switch";
import { cn } from "./cn";

export interface SwitchProps {
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onCheckedChange, label, disabled }: SwitchProps) {
  return (
    <RadixSwitch.Root
      checked={checked}
      onCheckedChange={onCheckedChange}
      disabled={disabled}
      aria-label={label}
      className={cn(
        "relative inline-flex h-7 w-12 shrink-0 rounded-full transition-[background-color,background-image] duration-200 disabled:opacity-50",
        checked ? "bg-accent-gradient" : "bg-surface-3",
      )}
    >
      <RadixSwitch.Thumb className="absolute top-[3px] left-[3px] size-[22px] rounded-full bg-white shadow-[0_2px_6px_rgb(0_0_0/0.2)] transition-transform duration-200 data-[state=checked]:translate-x-5" />
    </RadixSwitch.Root>
  );
}
