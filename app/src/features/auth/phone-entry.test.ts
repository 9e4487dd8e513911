import { describe, expect, it } from "vitest";
import { entryFor, internationalForm, phoneE164, phonePlaceholder, typePhone } from "./phone-entry";

describe("typing into the phone field", () => {
  it.each([
    { what: "a Russian number", country: "RU", text: "9123456789", country2: "RU", input: "912 345-67-89", e164: "+79123456789" },
    { what: "a Russian number with a leading 8", country: "RU", text: "89123456789", country2: "RU", input: "8 (912) 345-67-89", e164: "+79123456789" },
    { what: "a Kazakh number", country: "KZ", text: "7012345678", country2: "KZ", input: "701 234 5678", e164: "+77012345678" },
    { what: "a US number", country: "US", text: "2015550123", country2: "US", input: "(201) 555-0123", e164: "+12015550123" },
    { what: "a UK number with its trunk 0", country: "GB", text: "07400123456", country2: "GB", input: "07400 123456", e164: "+447400123456" },
    { what: "digits pasted with spaces and dashes", country: "RU", text: " 912-345 67-89 ", country2: "RU", input: "912 345-67-89", e164: "+79123456789" },
    { what: "letters among the digits", country: "RU", text: "9a1b2", country2: "RU", input: "912", e164: null },
    { what: "nothing but letters", country: "RU", text: "abc", country2: "RU", input: "", e164: null },
    { what: "a pasted Kazakh number in international form", country: "RU", text: "+7 701 234 56 78", country2: "KZ", input: "701 234 5678", e164: "+77012345678" },
    { what: "a pasted UK number in international form", country: "RU", text: "+44 7400 123-456", country2: "GB", input: "7400123456", e164: "+447400123456" },
    { what: "a pasted US number in international form", country: "DE", text: "+1 (201) 555-0123", country2: "US", input: "(201) 555-0123", e164: "+12015550123" },
    { what: "a lone +", country: "RU", text: "+", country2: "RU", input: "", e164: null },
    { what: "an unfinished international number", country: "RU", text: "+7 9", country2: "RU", input: "79", e164: null },
  ])("$what", ({ country, text, country2, input, e164 }) => {
    const next = typePhone(text, country);
    expect({ country: next.country, input: next.input }).toEqual({ country: country2, input });
    expect(next.switched).toBe(country2 !== country);
    expect(phoneE164(next.input, next.country)).toBe(e164);
  });

  it("keeps typing stable: formatting the formatted text changes nothing", () => {
    let entry = { country: "RU", input: "" };
    for (const digit of "89123456789") entry = typePhone(entry.input + digit, entry.country);
    expect(entry.input).toBe("8 (912) 345-67-89");
    expect(typePhone(entry.input, "RU").input).toBe(entry.input);
  });

  it.each([
    { country: "RU", placeholder: "912 345 67 89" },
    { country: "US", placeholder: "201 555 0123" },
    { country: "GB", placeholder: "7400 123456" },
    { country: "AQ", placeholder: "" },
  ])("the placeholder of $country is $placeholder", ({ country, placeholder }) => {
    expect(phonePlaceholder(country)).toBe(placeholder);
  });

  it("fills the field again from a number sent once", () => {
    expect(entryFor("+77012345678", "RU")).toEqual({ country: "KZ", input: "701 234 5678" });
    expect(entryFor("not a number", "DE")).toEqual({ country: "DE", input: "" });
    expect(internationalForm("+79123456789")).toBe("+7 912 345 67 89");
    expect(internationalForm("+0")).toBe("+0");
  });
});
