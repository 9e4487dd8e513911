import { cn } from "@/ui";
import type { Country } from "./countries";

export function Flag({ country, className }: { country: Country; className?: string }) {
  const frame = cn("h-4 w-6 shrink-0 rounded-[3px] outline outline-1 -outline-offset-1 outline-line", className);
  if (!country.flag) return <span aria-hidden="true" className={cn(frame, "bg-surface-2")} />;
  return <img src={country.flag} alt="" aria-hidden="true" width={24} height={16} className={cn(frame, "object-cover")} />;
}
