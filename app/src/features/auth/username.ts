import { usernameSchema } from "@vexo/shared/schemas";

export type Availability = "idle" | "invalid" | "checking" | "free" | "taken";

/**
 * The server's own rule: a letter first, then letters, digits and single underscores, 5 to 32
 * long, not ending in an underscore. The field removes blanks at both ends as it is typed.
 */
export function wellFormed(name: string): boolean {
  return usernameSchema.safeParse(name).success;
}

/** The last availability answer and the name it was for; `available` null when the call failed. */
export interface CheckedName {
  name: string;
  available: boolean | null;
}

export function availability(name: string, checked: CheckedName | null): Availability {
  if (name === "") return "idle";
  if (!wellFormed(name)) return "invalid";
  if (checked?.name !== name) return "checking";
  if (checked.available === null) return "idle";
  return checked.available ? "free" : "taken";
}
