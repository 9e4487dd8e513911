export type ClassPart = string | false | null | undefined;

/** Joins the truthy class names in order. It never merges or de-duplicates: callers rely on
 * a later class simply coming later. */
export function cn(...parts: ClassPart[]): string {
  let out = "";
  for (const part of parts) {
    if (!part) continue;
    out = out ? `${out} ${part}` : part;
  }
  return out;
}
