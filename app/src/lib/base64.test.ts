import { describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "./base64";

function pattern(length: number): Uint8Array {
  return Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
}

describe("toBase64", () => {
  it.each([0, 1, 2, 3, 0x7fff, 0x8000, 0x8001, 0x18000 + 5])(
    "matches RFC 4648 for %i bytes, across slice boundaries",
    (length) => {
      const bytes = pattern(length);
      const text = toBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString("base64"));
      expect(Buffer.from(fromBase64(text)).equals(Buffer.from(bytes))).toBe(true);
    },
  );

  it.each([
    ["", ""],
    ["f", "Zg=="],
    ["fo", "Zm8="],
    ["foo", "Zm9v"],
    ["foobar", "Zm9vYmFy"],
  ])("encodes the RFC 4648 vector %j as %j", (plain, encoded) => {
    expect(toBase64(new TextEncoder().encode(plain))).toBe(encoded);
  });

  it("uses + and / and padding, not the URL-safe alphabet", () => {
    expect(toBase64(Uint8Array.of(0xfb, 0xff, 0xfe))).toBe("+//+");
  });

  it("refuses text that is not base64", () => {
    expect(() => fromBase64("not*base64")).toThrow();
  });
});
