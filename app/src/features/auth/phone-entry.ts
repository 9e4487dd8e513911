import { parsePhone, exampleMobileNumber } from "@vexo/shared/phone";
import { AsYouType, parsePhoneNumberFromString, type CountryCode } from "libphonenumber-js";

// The phone field holds the national part of the number, formatted as it is typed for the chosen
// country; the dial code stands in front of it.

export interface PhoneEntry {
  country: string;
  input: string;
}

function formatted(country: string, digits: string): string {
  return digits === "" ? "" : new AsYouType(country as CountryCode).input(digits);
}

/**
 * The field after a change of its text. A text beginning with `+` that names a country switches
 * to that country (`switched`); anything else keeps only its digits.
 */
export function typePhone(text: string, country: string): PhoneEntry & { switched: boolean } {
  const cut = text.trim();
  if (cut.startsWith("+")) {
    const international = parsePhoneNumberFromString(cut);
    if (international?.country) {
      return {
        country: international.country,
        input: formatted(international.country, international.nationalNumber),
        switched: true,
      };
    }
  }
  return { country, input: formatted(country, text.replace(/\D/g, "")), switched: false };
}

/** The number in E.164 form when the field holds a valid number of the country, else null. */
export function phoneE164(input: string, country: string): string | null {
  return parsePhone(input, country)?.e164 ?? null;
}

/** The field's placeholder: the country's example mobile number without its `+` and dial code. */
export function phonePlaceholder(country: string): string {
  const example = exampleMobileNumber(country);
  if (!example) return "";
  return example.formatInternational().replace(new RegExp(`^\\+${example.countryCallingCode}\\s*`), "");
}

/** The field for a number already sent once, when coming back to change it. */
export function entryFor(e164: string, fallbackCountry: string): PhoneEntry {
  const parsed = parsePhoneNumberFromString(e164);
  if (!parsed?.country) return { country: fallbackCountry, input: "" };
  return { country: parsed.country, input: formatted(parsed.country, parsed.nationalNumber) };
}

/** The number as the code step shows it. */
export function internationalForm(e164: string): string {
  return parsePhoneNumberFromString(e164)?.formatInternational() ?? e164;
}
