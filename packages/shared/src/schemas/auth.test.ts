import { describe, expect, it } from "vitest";
import { fixtures } from "../fixtures";
import { googleExchangeResponseSchema, googleStartResponseSchema, otpVerifyResponseSchema, phoneChangeConfirmOldResponseSchema, phoneChangeStartResponseSchema } from "./auth";

describe("OtpVerifyResponse", () => {
  it("reads tokens as an AuthResult", () => {
    expect(otpVerifyResponseSchema.parse(fixtures.authResult)).toEqual(fixtures.authResult);
  });

  it("reads a challenge when there are no tokens", () => {
    const read = otpVerifyResponseSchema.parse(fixtures.twoFactorChallenge);
    expect("twoFactorRequired" in read && read.twoFactorRequired).toBe(true);
  });

  it("prefers the AuthResult when an answer holds both", () => {
    const read = otpVerifyResponseSchema.parse({ ...fixtures.authResult, ...fixtures.twoFactorChallenge });
    expect(read).toEqual(fixtures.authResult);
  });

  it("refuses an answer that is neither", () => {
    expect(otpVerifyResponseSchema.safeParse({ tokens: fixtures.authTokens }).success).toBe(false);
  });
});

describe("GoogleExchangeResponse", () => {
  it.each([
    ["login", { kind: "login", auth: fixtures.authResult }],
    ["two_factor", { kind: "two_factor", challenge: fixtures.twoFactorChallenge }],
    ["linked", { kind: "linked", user: fixtures.me }],
  ])("reads %s", (_, value) => {
    expect(googleExchangeResponseSchema.parse(value)).toEqual(value);
  });

  it.each([
    ["no kind", { auth: fixtures.authResult }],
    ["an unknown kind", { kind: "signup", auth: fixtures.authResult }],
    ["a kind with another variant's member", { kind: "linked", auth: fixtures.authResult }],
  ])("refuses %s", (_, value) => {
    expect(googleExchangeResponseSchema.safeParse(value).success).toBe(false);
  });
});

describe("Google start answer", () => {
  it("reads an absolute address and refuses anything else", () => {
    expect(googleStartResponseSchema.parse({ authUrl: " https://accounts.example.com/o?x=1 " })).toEqual({
      authUrl: "https://accounts.example.com/o?x=1",
    });
    expect(googleStartResponseSchema.safeParse({ authUrl: "not a url" }).success).toBe(false);
  });
});

describe("phone change steps", () => {
  const step = { changeId: fixtures.otpRequestResponse.requestId, otp: fixtures.otpRequestResponse };

  it.each([
    ["start", phoneChangeStartResponseSchema, "confirm_old", "confirm_new"],
    ["old phone confirmed", phoneChangeConfirmOldResponseSchema, "confirm_new", "confirm_old"],
  ] as const)("%s takes only its own step", (_, schema, own, other) => {
    expect(schema.safeParse({ ...step, step: own }).success).toBe(true);
    expect(schema.safeParse({ ...step, step: other }).success).toBe(false);
  });
});
