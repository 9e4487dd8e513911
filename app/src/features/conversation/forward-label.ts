import { plural } from "@/lib/format";

/** The forward button's text for the number of chats chosen. */
export function forwardLabel(chosen: number): string {
  if (chosen < 2) return "Переслать";
  return `Переслать в ${chosen} ${plural(chosen, "чат", "чата", "чатов")}`;
}
