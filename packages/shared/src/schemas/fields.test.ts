import { describe, expect, it } from "vitest";
import type { z } from "zod";
import {
  deviceIdSchema,
  deviceInfoSchema,
  displayNameSchema,
  emojiSchema,
  otpCodeSchema,
  twoFactorCodeSchema,
  usernameSchema,
} from "./fields";

function messages(schema: z.ZodTypeAny, value: unknown): string[] {
  const result = schema.safeParse(value);
  return result.success ? [] : [...new Set(result.error.issues.map((issue) => issue.message))];
}

describe("user name", () => {
  it.each(["alice", "al_ce5", "A1234", "a".repeat(32), "  alice  "])("accepts %j", (name) => {
    expect(usernameSchema.parse(name)).toBe(name.trim());
  });

  it.each([
    ["two underscores in a row", "al__ce"],
    ["a leading digit", "1alice"],
    ["a trailing underscore", "alice_"],
    ["too short", "ali"],
    ["too long", "a".repeat(33)],
    ["a Cyrillic letter", "алиса"],
    ["a dot", "ali.ce"],
    ["short after cutting", "  abcd  "],
  ])("refuses %s with username_format", (_, name) => {
    expect(messages(usernameSchema, name)).toEqual(["username_format"]);
  });
});

describe("two-step code", () => {
  it.each(["123456", "ABCD-1234", "abcd1234", " 654321 "])("accepts %j", (code) => {
    expect(twoFactorCodeSchema.parse(code)).toBe(code.trim());
  });

  it.each(["12345", "1234567", "ABCD--1234", "ABC-12345", "ABCD_1234", "ABCD-123"])(
    "refuses %j with two_factor_code",
    (code) => {
      expect(messages(twoFactorCodeSchema, code)).toEqual(["two_factor_code"]);
    },
  );
});

describe("one-time code", () => {
  it("accepts six digits and cuts blanks", () => {
    expect(otpCodeSchema.parse(" 012345\n")).toBe("012345");
  });

  it.each(["12345", "1234567", "12345a", "١٢٣٤٥٦"])("refuses %j with otp_format", (code) => {
    expect(messages(otpCodeSchema, code)).toEqual(["otp_format"]);
  });
});

describe("reaction emoji", () => {
  it.each(["👍", "❤️", "👍🏽", "👨‍👩‍👧", "🇷🇺", "1️⃣"])("accepts %s", (emoji) => {
    expect(emojiSchema.safeParse(emoji).success).toBe(true);
  });

  it.each([
    ["an empty text", ""],
    ["a letter", "a"],
    ["an emoji with a blank", "👍 "],
    ["17 code units", "👍".repeat(8) + "\u200d"],
  ])("refuses %s with emoji_format", (_, emoji) => {
    expect(messages(emojiSchema, emoji)).toEqual(["emoji_format"]);
  });

  it("accepts exactly 16 code units", () => {
    expect(emojiSchema.safeParse("👍".repeat(8)).success).toBe(true);
  });
});

describe("device id and display name", () => {
  it.each([
    [deviceIdSchema, "  abcdefgh  ", "abcdefgh"],
    [displayNameSchema, " Алиса ", "Алиса"],
  ] as const)("cut blanks before reading", (schema, input, expected) => {
    expect(schema.parse(input)).toBe(expected);
  });

  it.each([
    ["a device id of 7 after cutting", deviceIdSchema, " abcdefg "],
    ["a device id of 129", deviceIdSchema, "d".repeat(129)],
    ["a blank display name", displayNameSchema, "   "],
    ["a display name of 65 units with an emoji", displayNameSchema, `${"a".repeat(63)}😀`],
  ] as const)("refuse %s", (_, schema, input) => {
    expect(schema.safeParse(input).success).toBe(false);
  });
});

describe("DeviceInfo", () => {
  it("fills empty texts for what the device left out", () => {
    expect(deviceInfoSchema.parse({ deviceId: "device-01" })).toEqual({
      deviceId: "device-01",
      deviceName: "",
      os: "",
      appVersion: "",
    });
  });

  it.each([
    ["deviceName", 129],
    ["os", 65],
    ["appVersion", 33],
  ])("refuses a %s of %i characters", (member, length) => {
    expect(deviceInfoSchema.safeParse({ deviceId: "device-01", [member]: "x".repeat(length) }).success).toBe(false);
    expect(deviceInfoSchema.safeParse({ deviceId: "device-01", [member]: "x".repeat(length - 1) }).success).toBe(true);
  });
});
