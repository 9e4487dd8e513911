/** Whole seconds, rounded, as minutes and two-digit seconds; negative and unknown read 0:00. */
export function formatClock(ms: number): string {
  const total = Number.isFinite(ms) && ms > 0 ? Math.round(ms / 1000) : 0;
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  return `${minutes}:${String(seconds).padStart(2, "0")}`;
}

/** A fraction of a length, 0 when the length is unknown, at most 1. */
export function fractionOf(position: number, length: number): number {
  if (!Number.isFinite(position) || !Number.isFinite(length) || length <= 0 || position <= 0) return 0;
  return Math.min(1, position / length);
}
