const UNITS = ["КБ", "МБ", "ГБ"] as const;

/** A byte count in binary units: 1023 Б, 1.0 КБ, 1.5 КБ, 10 МБ; beyond the last unit it keeps growing. */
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
