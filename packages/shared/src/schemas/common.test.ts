import { describe, expect, it } from "vitest";
import { z } from "zod";
import { healthSchema, integerSchema, paginated, timeSchema, urlSchema, urlText, uuidSchema } from "./common";

describe("uuid", () => {
  it.each([
    ["version 4, lower case", "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b"],
    ["version 7, upper case", "01900000-0000-7ABC-B000-0000000000FF"],
    ["version 1 with variant a", "c232ab00-9414-11ec-a3c8-0242ac120002"],
    ["version 8", "01234567-89ab-8def-8123-456789abcdef"],
    ["nil", "00000000-0000-0000-0000-000000000000"],
    ["max in lower case", "ffffffff-ffff-ffff-ffff-ffffffffffff"],
  ])("accepts %s", (_, value) => {
    expect(uuidSchema.safeParse(value).success).toBe(true);
  });

  it.each([
    ["version digit 0", "6f1c2a4e-3b5d-0e7f-9a1b-2c3d4e5f6a7b"],
    ["version digit 9", "6f1c2a4e-3b5d-9e7f-9a1b-2c3d4e5f6a7b"],
    ["variant digit c", "6f1c2a4e-3b5d-4e7f-ca1b-2c3d4e5f6a7b"],
    ["variant digit 7", "6f1c2a4e-3b5d-4e7f-7a1b-2c3d4e5f6a7b"],
    ["max in upper case", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"],
    ["no dashes", "6f1c2a4e3b5d4e7f9a1b2c3d4e5f6a7b"],
    ["braces", "{6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b}"],
    ["a trailing blank", "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7b "],
    ["a non-hex digit", "6f1c2a4e-3b5d-4e7f-9a1b-2c3d4e5f6a7g"],
    ["a number", 42],
  ])("refuses %s", (_, value) => {
    expect(uuidSchema.safeParse(value).success).toBe(false);
  });
});

describe("time", () => {
  it.each([
    "2024-02-29T10:00:00Z",
    "2024-02-29T10:00:00.123456Z",
    "2000-02-29T23:59:59.9Z",
    "2024-12-31T00:00:00Z",
  ])("accepts %s", (value) => {
    expect(timeSchema.safeParse(value).success).toBe(true);
  });

  it.each([
    ["a day that does not exist", "2023-02-29T10:00:00Z"],
    ["Feb 29 of a century that is not a leap year", "1900-02-29T10:00:00Z"],
    ["April 31", "2024-04-31T10:00:00Z"],
    ["month 13", "2024-13-01T10:00:00Z"],
    ["day 0", "2024-03-00T10:00:00Z"],
    ["no seconds", "2024-03-01T10:00Z"],
    ["an offset", "2024-03-01T10:00:00+03:00"],
    ["a zero offset", "2024-03-01T10:00:00+00:00"],
    ["no zone", "2024-03-01T10:00:00"],
    ["a lower-case z", "2024-03-01T10:00:00z"],
    ["hour 24", "2024-03-01T24:00:00Z"],
    ["second 60", "2024-03-01T10:00:60Z"],
    ["a point without digits", "2024-03-01T10:00:00.Z"],
    ["a blank instead of T", "2024-03-01 10:00:00Z"],
    ["a date alone", "2024-03-01"],
    ["a number", 1714557600000],
  ])("refuses %s", (_, value) => {
    expect(timeSchema.safeParse(value).success).toBe(false);
  });
});

describe("integer", () => {
  it.each([0, -5, 2 ** 53 - 1, -(2 ** 53 - 1)])("accepts %s", (value) => {
    expect(integerSchema.safeParse(value).success).toBe(true);
  });

  it.each([1.5, 2 ** 53, -(2 ** 53), Number.POSITIVE_INFINITY, Number.NaN, "1", null])(
    "refuses %s",
    (value) => {
      expect(integerSchema.safeParse(value).success).toBe(false);
    },
  );
});

describe("URL", () => {
  it.each([
    ["an https address", "https://example.com/a?b=c", "https://example.com/a?b=c"],
    ["any scheme", "zurodere://c/news", "zurodere://c/news"],
    ["blanks cut at both ends", "  https://example.com/x \n", "https://example.com/x"],
    ["tabs and line breaks removed inside", "https://exa\tmple.com/\npath", "https://example.com/path"],
  ])("reads %s", (_, input, expected) => {
    expect(urlSchema.parse(input)).toBe(expected);
  });

  it.each([
    ["a relative path", "/v1/upload"],
    ["a bare host name", "example.com"],
    ["an empty text", ""],
    ["blanks only", "   "],
  ])("refuses %s", (_, input) => {
    expect(urlSchema.safeParse(input).success).toBe(false);
  });

  it("counts its limit on the cut text", () => {
    const schema = urlText({ max: 25 });
    const address = "https://example.com/abcdef"; // 26 units
    expect(schema.safeParse(address.slice(0, 25)).success).toBe(true);
    expect(schema.safeParse(`  ${address.slice(0, 25)}  `).success).toBe(true);
    expect(schema.safeParse(address).success).toBe(false);
  });
});

describe("paginated", () => {
  const page = paginated(z.object({ n: z.number() }));

  it("reads items with a cursor or with null at the end", () => {
    expect(page.parse({ items: [{ n: 1, extra: true }], nextCursor: null })).toEqual({
      items: [{ n: 1 }],
      nextCursor: null,
    });
  });

  it("requires the cursor member to be present", () => {
    expect(page.safeParse({ items: [] }).success).toBe(false);
  });
});

describe("health", () => {
  it("reads any check names with ok or fail", () => {
    const value = { status: "degraded", checks: { db: "ok", smtp: "fail" }, version: "1.0.0" };
    expect(healthSchema.parse(value)).toEqual(value);
  });

  it("refuses a check state outside ok and fail", () => {
    const value = { status: "ok", checks: { db: "slow" }, version: "1.0.0" };
    expect(healthSchema.safeParse(value).success).toBe(false);
  });
});
