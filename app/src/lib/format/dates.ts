import { plural } from "./plural";

// Times arrive as ISO-8601 instants and are shown in the device's time zone with Russian names.
// A "day" is the distance between two local midnights, exactly 86,400,000 ms: across a change of
// clocks the midnights lie 23 or 25 hours apart, and such a pair is not "yesterday".

export const DAY_MS = 86_400_000;
const MINUTE_MS = 60_000;
const WEEK_MS = 7 * DAY_MS;

const formats = new Map<Intl.DateTimeFormatOptions, Intl.DateTimeFormat>();

// Building a format is far dearer than using one, and a list formats a time per row; each set
// of options below is one constant, so it keys its format.
function format(options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  let found = formats.get(options);
  if (found === undefined) {
    found = new Intl.DateTimeFormat("ru", options);
    formats.set(options, found);
  }
  return found;
}

const TIME: Intl.DateTimeFormatOptions = { hour: "2-digit", minute: "2-digit" };
const WEEKDAY: Intl.DateTimeFormatOptions = { weekday: "short" };
const DAY_SHORT_MONTH: Intl.DateTimeFormatOptions = { day: "numeric", month: "short" };
const NUMERIC_DATE: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", year: "2-digit" };
const DAY_LONG_MONTH: Intl.DateTimeFormatOptions = { day: "numeric", month: "long" };
const DAY_LONG_MONTH_YEAR: Intl.DateTimeFormatOptions = { day: "numeric", month: "long", year: "numeric" };

function localMidnight(at: Date): number {
  return new Date(at.getFullYear(), at.getMonth(), at.getDate()).getTime();
}

/** Local midnight of `now` minus local midnight of the date, in milliseconds. */
function dayDiff(date: Date, now: Date): number {
  return localMidnight(now) - localMidnight(date);
}

const instant = (value: string | Date | number) => (value instanceof Date ? value : new Date(value));

/** Hour and minute, two digits each. */
export function formatTime(iso: string): string {
  return format(TIME).format(new Date(iso));
}

/** The time of a chat's last activity as the chat list shows it. */
export function formatDoriTime(iso: string, now: string | Date | number = Date.now()): string {
  const date = new Date(iso);
  const today = instant(now);
  const diff = dayDiff(date, today);
  if (diff === 0) return format(TIME).format(date);
  if (diff === DAY_MS) return "вчера";
  if (diff < WEEK_MS) return format(WEEKDAY).format(date);
  if (date.getFullYear() === today.getFullYear()) return format(DAY_SHORT_MONTH).format(date).replace(".", "");
  return format(NUMERIC_DATE).format(date);
}

/** The label of a day separator in a conversation. */
export function formatDayLabel(iso: string, now: string | Date | number = Date.now()): string {
  const date = new Date(iso);
  const today = instant(now);
  const diff = dayDiff(date, today);
  if (diff === 0) return "Сегодня";
  if (diff === DAY_MS) return "Вчера";
  return format(date.getFullYear() === today.getFullYear() ? DAY_LONG_MONTH : DAY_LONG_MONTH_YEAR).format(date);
}

/** Whether both instants fall on the same local day. */
export function sameDay(a: string, b: string): boolean {
  return localMidnight(new Date(a)) === localMidnight(new Date(b));
}

/** When a user was last online, as the line under their name reads. */
export function formatLastSeen(iso: string | null, now: string | Date | number = Date.now()): string {
  if (iso === null) return "был(а) давно";
  const seen = new Date(iso);
  const today = instant(now);
  const elapsed = today.getTime() - seen.getTime();
  // Anything under a whole minute (30 s included) is "just now"; past that the minutes are
  // rounded, a half up, so 90 s read as two minutes.
  if (elapsed < MINUTE_MS) return "был(а) только что";
  const minutes = Math.round(elapsed / MINUTE_MS);
  if (minutes < 60) return `был(а) ${minutes} ${plural(minutes, "минуту", "минуты", "минут")} назад`;
  const diff = dayDiff(seen, today);
  if (diff === 0) return `был(а) сегодня в ${format(TIME).format(seen)}`;
  if (diff === DAY_MS) return `был(а) вчера в ${format(TIME).format(seen)}`;
  return `был(а) ${format(DAY_LONG_MONTH).format(seen)}`;
}
