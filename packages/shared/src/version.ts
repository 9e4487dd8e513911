/**
 * Compares dotted versions numerically (0.10.0 is newer than 0.9.3): -1, 0 or 1. Each part
 * counts by its leading integer, so "0-beta" reads as 0 and a missing part as 0.
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = a.split(".").map(leadingInteger);
  const right = b.split(".").map(leadingInteger);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

function leadingInteger(part: string): number {
  const n = Number.parseInt(part, 10);
  return Number.isNaN(n) ? 0 : n;
}
