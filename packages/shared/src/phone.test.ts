import { describe, expect, it } from "vitest";
import { exampleMobileNumber, parsePhone, phoneE164Schema } from "./phone";

describe("parsePhone", () => {
  it.each([
    ["international with blanks and dashes", "+7 912 345-67-89", undefined, "+79123456789", "RU", "7"],
    ["international, bare digits", "+79123456789", undefined, "+79123456789", "RU", "7"],
    ["international with brackets", "+7 (495) 123-45-67", undefined, "+74951234567", "RU", "7"],
    ["surrounded by blanks", "  +44 7400 123456\t", undefined, "+447400123456", "GB", "44"],
    ["national form with its region", "8 912 345 67 89", "RU", "+79123456789", "RU", "7"],
    ["international form ignores the region", "+44 7400 123456", "RU", "+447400123456", "GB", "44"],
  ])("reads %s", (_, input, region, e164, country, callingCode) => {
    expect(parsePhone(input, region)).toEqual({ e164, country, countryCallingCode: callingCode });
  });

  it("leaves the country out for a number tied to no single country", () => {
    expect(parsePhone("+800 1234 5678")).toEqual({ e164: "+80012345678", countryCallingCode: "800" });
  });

  it.each([
    ["national form without a region", "8 912 345 67 89", undefined],
    ["national form with an unknown region", "8 912 345 67 89", "XX"],
    ["too few digits", "+7 912 345", undefined],
    ["an unassigned country code", "+999 1234 5678", undefined],
    ["letters", "hello", undefined],
    ["an empty text", "", undefined],
  ])("answers null for %s", (_, input, region) => {
    expect(parsePhone(input, region)).toBeNull();
  });
});

describe("phoneE164Schema", () => {
  it.each([
    ["+7 912 345-67-89", "+79123456789"],
    ["+79123456789", "+79123456789"],
    ["+1 (213) 373-4253", "+12133734253"],
  ])("reads %j as %s", (input, e164) => {
    expect(phoneE164Schema.parse(input)).toBe(e164);
  });

  it.each([
    ["a national form (no default region)", "89123456789"],
    ["an invalid number", "+7 000 000-00-00"],
    ["three characters", "+79"],
    ["33 characters holding a valid number among blanks", `+79123456789${" ".repeat(21)}`],
  ])("refuses %s with invalid_phone", (_, input) => {
    const result = phoneE164Schema.safeParse(input);
    expect(result.success).toBe(false);
    expect(result.error?.issues.map((issue) => issue.message)).toEqual(["invalid_phone"]);
  });

  it("accepts 32 characters with the blanks counted before cutting", () => {
    expect(phoneE164Schema.parse(`+79123456789${" ".repeat(20)}`)).toBe("+79123456789");
  });

  it("refuses a value that is not a text", () => {
    expect(phoneE164Schema.safeParse(79123456789).success).toBe(false);
  });
});

describe("exampleMobileNumber", () => {
  it("gives the library's example mobile number of a region", () => {
    const example = exampleMobileNumber("RU");
    expect(example?.country).toBe("RU");
    expect(parsePhone(example!.number)?.e164).toBe(example!.number);
  });

  it("gives nothing for an unknown region", () => {
    expect(exampleMobileNumber("XX")).toBeUndefined();
  });
});
