const UNITS = ["КБ", "МБ", "ГБ"] as const;

/** 1536 bytes read 1.5 КБ, 10 MiB read 10 МБ; ГБ is the largest unit. */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} Б`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : value.toFixed(0)} ${UNITS[unit]}`;
}
