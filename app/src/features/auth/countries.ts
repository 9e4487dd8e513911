import { getCountries, getCountryCallingCode } from "libphonenumber-js";

export interface Country {
  /** ISO 3166-1 alpha-2, one of the phone library's regions. */
  code: string;
  /** Russian name; the code itself when the localisation data has none. */
  name: string;
  /** `+` and the country calling code. */
  dialCode: string;
  /** Address of the 3:2 flag among the page's assets; undefined when the set has none. */
  flag: string | undefined;
}

// Each flag is its own small file, fetched only when shown; never inlined into the script.
const FLAG_FILES = import.meta.glob<string>("../../../../node_modules/country-flag-icons/3x2/*.svg", {
  query: "?no-inline",
  import: "default",
  eager: true,
});

const FLAGS = new Map(
  Object.entries(FLAG_FILES).map(([path, url]) => [path.slice(path.lastIndexOf("/") + 1, -".svg".length), url]),
);

function russianName(code: string): string {
  try {
    return new Intl.DisplayNames(["ru"], { type: "region", fallback: "code" }).of(code) ?? code;
  } catch {
    return code;
  }
}

const collator = new Intl.Collator("ru");

export const COUNTRIES: readonly Country[] = getCountries()
  .map((code) => ({
    code,
    name: russianName(code),
    dialCode: `+${getCountryCallingCode(code)}`,
    flag: FLAGS.get(code),
  }))
  .sort((a, b) => collator.compare(a.name, b.name));

export const POPULAR = ["RU", "BY", "KZ", "UZ", "AM", "GE", "RS", "DE", "US"] as const;

const byCode = new Map(COUNTRIES.map((country) => [country.code, country]));

/** The entry of a region code, or the first country of the list. */
export function findCountry(code: string): Country {
  return byCode.get(code) ?? COUNTRIES[0]!;
}

/** The likely region of an interface language when it is a telephone region, else RU. */
export function countryForLanguage(language: string | undefined): string {
  try {
    const region = language ? new Intl.Locale(language).maximize().region : undefined;
    if (region && byCode.has(region)) return region;
  } catch {
    // An unreadable language tag counts as none.
  }
  return "RU";
}

export function defaultCountry(): string {
  return countryForLanguage(typeof navigator === "undefined" ? undefined : navigator.language);
}

export interface CountryList {
  countries: Country[];
  /** The row a divider stands before, or null for none. */
  dividerBefore: number | null;
}

/** What the picker lists for a search text. */
export function listCountries(search: string): CountryList {
  const trimmed = search.trim().toLowerCase();
  const query = trimmed.startsWith("+") ? trimmed.slice(1) : trimmed;
  if (query === "") {
    const popular = POPULAR.flatMap((code) => (byCode.has(code) ? [byCode.get(code)!] : []));
    const rest = COUNTRIES.filter((country) => !(POPULAR as readonly string[]).includes(country.code));
    // The divider follows the popular rows actually shown.
    return { countries: [...popular, ...rest], dividerBefore: popular.length };
  }
  const countries = COUNTRIES.filter(
    (country) =>
      country.name.toLowerCase().includes(query) ||
      country.dialCode.slice(1).startsWith(query) ||
      country.code.toLowerCase() === query,
  );
  return { countries, dividerBefore: null };
}
