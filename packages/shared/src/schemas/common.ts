import { z } from "zod";

// The value kinds every record is built from. zod's own uuid and datetime checks are looser
// than the wire rules (any version digit; seconds optional, no calendar check), so the
// rules are written out here.

const UUID_PATTERN =
  /^(?:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}|00000000-0000-0000-0000-000000000000|ffffffff-ffff-ffff-ffff-ffffffffffff)$/;

/** An RFC 9562 UUID in either case, or the nil or max UUID. */
export const uuidSchema = z.string().regex(UUID_PATTERN, "invalid_uuid");

const TIME_PATTERN = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?Z$/;

function daysInMonth(year: number, month: number): number {
  if (month === 2) {
    const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
    return leap ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** True for `YYYY-MM-DDTHH:MM:SS[.fraction]Z` naming a real calendar day and a valid time of day. */
export function isWireTime(value: string): boolean {
  const m = TIME_PATTERN.exec(value);
  if (!m) return false;
  const [year, month, day, hours, minutes, seconds] = m.slice(1, 7).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  return (
    month >= 1 &&
    month <= 12 &&
    day >= 1 &&
    day <= daysInMonth(year, month) &&
    hours <= 23 &&
    minutes <= 59 &&
    seconds <= 59
  );
}

/** An ISO-8601 UTC time: whole seconds required, a fraction allowed, `Z` only. */
export const timeSchema = z.string().refine(isWireTime, "invalid_time");

/** A whole JSON number within ±(2^53-1). */
export const integerSchema = z.number().int().safe();

/** Blanks as String.prototype.trim knows them: the set the wire rules cut at both ends. */
export const cutText = () => z.string().trim();

const TABS_AND_LINE_BREAKS = /[\t\n\r]/g;

/**
 * An absolute URL of any scheme. The value read is the text with blanks at both ends cut and
 * tabs and line breaks removed, which is what a WHATWG parser ignores anyway.
 */
export function urlText(options: { max?: number } = {}) {
  return z.string().transform((raw, ctx) => {
    const cleaned = raw.trim().replace(TABS_AND_LINE_BREAKS, "");
    if (options.max !== undefined && cleaned.length > options.max) {
      ctx.addIssue({
        code: z.ZodIssueCode.too_big,
        maximum: options.max,
        type: "string",
        inclusive: true,
        message: `at most ${options.max} characters`,
      });
      return z.NEVER;
    }
    try {
      new URL(cleaned);
    } catch {
      ctx.addIssue({ code: z.ZodIssueCode.custom, message: "invalid_url" });
      return z.NEVER;
    }
    return cleaned;
  });
}

export const urlSchema = urlText();

/** Unpadded base64url, the form keys, nonces and ciphertexts travel in. */
export const BASE64URL_PATTERN = /^[A-Za-z0-9_-]*$/;

/** One page of a list read with a cursor; `nextCursor` is null when nothing more follows. */
export function paginated<T extends z.ZodTypeAny>(item: T) {
  return z.object({ items: z.array(item), nextCursor: uuidSchema.nullable() });
}

export const healthSchema = z.object({
  status: z.enum(["ok", "degraded"]),
  checks: z.record(z.string(), z.enum(["ok", "fail"])),
  version: z.string(),
});
export type Health = z.infer<typeof healthSchema>;
