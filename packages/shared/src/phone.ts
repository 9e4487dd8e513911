import {
  getExampleNumber,
  isSupportedCountry,
  parsePhoneNumberFromString,
  type CountryCode,
  type PhoneNumber,
} from "libphonenumber-js";
import mobileExamples from "libphonenumber-js/mobile/examples";
import { z } from "zod";

// The library's default entry carries its minimal metadata; its validity test is the rule the
// server applies too, so both sides accept exactly the same numbers.

export interface ParsedPhone {
  /** `+` and the digits of the number. */
  e164: string;
  /** ISO 3166-1 region; absent for numbers tied to no single country. */
  country?: CountryCode;
  /** Digits of the country calling code. */
  countryCallingCode: string;
}

function supportedRegion(region: string | undefined): CountryCode | undefined {
  return region !== undefined && isSupportedCountry(region) ? region : undefined;
}

/**
 * Reads a phone number written with the usual formatting characters. `defaultCountry` is the
 * region of a number written without `+`; an unknown region counts as none.
 */
export function parsePhone(input: string, defaultCountry?: string): ParsedPhone | null {
  const region = supportedRegion(defaultCountry);
  const parsed = parsePhoneNumberFromString(input.trim(), region ? { defaultCountry: region } : {});
  if (!parsed || !parsed.isValid()) return null;
  return {
    e164: parsed.number,
    ...(parsed.country ? { country: parsed.country } : {}),
    countryCallingCode: parsed.countryCallingCode,
  };
}

const INVALID_PHONE = "invalid_phone";
export const PHONE_MIN_LENGTH = 4;
export const PHONE_MAX_LENGTH = 32;

/**
 * A phone in international form; the read gives its E.164 text. The length is checked on the
 * text as sent, before any cutting, so an oversized value is never handed to the parser.
 */
export const phoneE164Schema = z
  .string()
  .min(PHONE_MIN_LENGTH, INVALID_PHONE)
  .max(PHONE_MAX_LENGTH, INVALID_PHONE)
  .transform((text, ctx) => {
    const parsed = parsePhone(text);
    if (!parsed) {
      ctx.addIssue({ code: z.ZodIssueCode.custom, message: INVALID_PHONE });
      return z.NEVER;
    }
    return parsed.e164;
  });

/** The library's example mobile number of a region (placeholders), or undefined when it has none. */
export function exampleMobileNumber(region: string): PhoneNumber | undefined {
  const known = supportedRegion(region);
  return known ? getExampleNumber(known, mobileExamples) : undefined;
}
