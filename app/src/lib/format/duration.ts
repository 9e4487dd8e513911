/** A call's length: "1 ч 5 мин" (seconds dropped), "2 мин", "1 мин 5 с", "59 с". */
export function formatCallDuration(totalSec: number): string {
  const hours = Math.floor(totalSec / 3600);
  const minutes = Math.floor((totalSec % 3600) / 60);
  const seconds = totalSec % 60;
  if (hours > 0) return `${hours} ч ${minutes} мин`;
  if (minutes > 0) return seconds === 0 ? `${minutes} мин` : `${minutes} мин ${seconds} с`;
  return `${seconds} с`;
}
