const BASE_MS = 500;
const MAX_MS = 30_000;

/** The wait before reconnection attempt `attempt`: exponential, capped, scaled into [0.5, 1). */
export function backoffDelay(attempt: number, random: () => number = Math.random): number {
  const base = Math.min(MAX_MS, BASE_MS * 2 ** attempt);
  return Math.round(base * (0.5 + random() * 0.5));
}
