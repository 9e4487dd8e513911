import { utf8 } from "./crypto";
import { sodium } from "./sodium";

export interface SafetySide {
  userId: string;
  publicKeys: string[];
}

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function safetyCanonical(sides: SafetySide[]): string {
  return [...sides]
    .sort((a, b) => a.userId.localeCompare(b.userId))
    .map((side) => `${side.userId}:${[...side.publicKeys].sort(byCodeUnit).join(",")}`)
    .join("|");
}

/** Six groups of five digits; each group reads the 4 bytes after its first of 5. */
export function safetyDigits(digest: Uint8Array): string {
  const groups: string[] = [];
  for (let i = 0; i < 30; i += 5) {
    const value = new DataView(digest.buffer, digest.byteOffset + i + 1, 4).getUint32(0, false);
    groups.push(String(value % 100000).padStart(5, "0"));
  }
  return groups.join(" ");
}

export function safetyNumber(sides: SafetySide[]): string {
  const digest = sodium.crypto_generichash(30, utf8.encode(`vexo:safety:v1|${safetyCanonical(sides)}`), null);
  return safetyDigits(digest);
}
