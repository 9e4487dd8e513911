import { describe, expect, it } from "vitest";
import { COUNTRIES, POPULAR, countryForLanguage, findCountry, listCountries } from "./countries";

describe("the country list", () => {
  it("holds every telephone region once, in Russian order, with dial codes and flags", () => {
    expect(COUNTRIES).toHaveLength(245);
    expect(new Set(COUNTRIES.map((c) => c.code)).size).toBe(245);
    const names = COUNTRIES.map((c) => c.name);
    expect([...names].sort(new Intl.Collator("ru").compare)).toEqual(names);
    expect(findCountry("RU")).toMatchObject({ name: "Россия", dialCode: "+7" });
    // The region's own flag, not a subdivision's (GB, not GB-ENG).
    expect(findCountry("GB").flag).toMatch(/\/GB(-[^/]*)?\.svg(\?|$)/);
    expect(findCountry("GB").flag).not.toMatch(/GB-(ENG|SCT|NIR|WLS)/);
    expect(COUNTRIES.every((c) => c.flag !== undefined)).toBe(true);
  });

  it("falls back to the first country for a code it does not hold", () => {
    expect(findCountry("ZZ")).toBe(COUNTRIES[0]);
  });

  it.each([
    { language: "ru", region: "RU" },
    { language: "en", region: "US" },
    { language: "en-GB", region: "GB" },
    { language: "kk", region: "KZ" },
    { language: "de-AT", region: "AT" },
    // A language with no likely region, and an unreadable tag.
    { language: "eo", region: "RU" },
    { language: "zz-!!", region: "RU" },
    { language: undefined, region: "RU" },
  ])("the interface language $language gives $region", ({ language, region }) => {
    expect(countryForLanguage(language)).toBe(region);
  });
});

describe("searching the picker", () => {
  it("lists the popular countries first, then a divider, then the rest without repeats", () => {
    const { countries, dividerBefore } = listCountries("  ");
    expect(countries.slice(0, POPULAR.length).map((c) => c.code)).toEqual([...POPULAR]);
    expect(dividerBefore).toBe(POPULAR.length);
    expect(countries).toHaveLength(COUNTRIES.length);
  });

  it.each([
    { query: "+7", codes: ["KZ", "RU"] },
    { query: "7", codes: ["KZ", "RU"] },
    { query: "de", codes: ["DE"] },
    { query: "DE", codes: ["DE"] },
    { query: " Герм ", codes: ["DE"] },
    { query: "+44", codes: ["GB", "GG", "IM", "JE"] },
    { query: "нет такой", codes: [] },
  ])("$query finds $codes", ({ query, codes }) => {
    const { countries, dividerBefore } = listCountries(query);
    expect(countries.map((c) => c.code).sort()).toEqual(codes);
    expect(dividerBefore).toBeNull();
  });
});
