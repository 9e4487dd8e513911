/**
 * The letters an avatar shows for a name: the first character of the first two words,
 * upper-cased; "?" when the name has no word. A character is a whole code point, so a name
 * that starts with an emoji or another astral character never shows half a surrogate pair.
 */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  return words
    .slice(0, 2)
    .map((word) => String.fromCodePoint(word.codePointAt(0) ?? 0x3f))
    .join("")
    .toUpperCase();
}
