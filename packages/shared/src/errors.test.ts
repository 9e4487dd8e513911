import { describe, expect, it } from "vitest";
import { apiErrorSchema, ERROR_CODES, isErrorCode } from "./errors";

describe("ERROR_CODES", () => {
  it("lists the 28 codes once each, from bad_request to internal", () => {
    expect(ERROR_CODES).toHaveLength(28);
    expect(new Set(ERROR_CODES).size).toBe(28);
    expect(ERROR_CODES[0]).toBe("bad_request");
    expect(ERROR_CODES[10]).toBe("otp_invalid");
    expect(ERROR_CODES[27]).toBe("internal");
  });

  it.each([
    ["network", false],
    ["INTERNAL", false],
    ["pin_limit", true],
    [3, false],
  ])("isErrorCode(%j) is %s", (value, expected) => {
    expect(isErrorCode(value)).toBe(expected);
  });
});

describe("apiErrorSchema", () => {
  it.each([
    ["code and message", { error: { code: "not_found", message: "no such chat" } }],
    ["details of any JSON", { error: { code: "otp_invalid", message: "wrong", details: { remainingAttempts: 3 } } }],
    ["a details array", { error: { code: "validation_failed", message: "bad", details: [{ path: "phone" }] } }],
    ["a wait of 0", { error: { code: "otp_resend_too_early", message: "wait", retryAfterSec: 0 } }],
    ["a wait of 42", { error: { code: "rate_limited", message: "wait", retryAfterSec: 42 } }],
  ])("reads an answer with %s", (_, body) => {
    expect(apiErrorSchema.parse(body)).toEqual(body);
  });

  it("drops members beyond its fields at both levels", () => {
    expect(apiErrorSchema.parse({ error: { code: "internal", message: "x", trace: "t" }, requestId: "r" })).toEqual({
      error: { code: "internal", message: "x" },
    });
  });

  it.each([
    ["a code outside the 28", { error: { code: "teapot", message: "x" } }],
    ["no message", { error: { code: "internal" } }],
    ["a wait of -1", { error: { code: "rate_limited", message: "x", retryAfterSec: -1 } }],
    ["a wait of 1.5", { error: { code: "rate_limited", message: "x", retryAfterSec: 1.5 } }],
    ["a null wait", { error: { code: "rate_limited", message: "x", retryAfterSec: null } }],
    ["the error at the top level", { code: "internal", message: "x" }],
    ["a text error", { error: "internal" }],
    ["an HTML page", "<html>404</html>"],
  ])("does not read an answer with %s", (_, body) => {
    expect(apiErrorSchema.safeParse(body).success).toBe(false);
  });
});
