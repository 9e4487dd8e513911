import { describe, expect, it } from "vitest";
import { deliveryFor, deliveryHint, noChannels } from "./channels";
import { formatCountdown, secondsLeft } from "./countdown";
import { directionTo, progressSteps, reached, shownStep } from "./steps";
import { availability, wellFormed } from "./username";

describe("delivery", () => {
  const both = { sms: true, telegram: true };
  const smsOnly = { sms: true, telegram: false };
  const telegramOnly = { sms: false, telegram: true };
  const none = { sms: false, telegram: false };
  it.each([
    { preferred: "sms", channels: undefined, delivery: "sms", hint: "Код придёт обычным SMS-сообщением на этот номер" },
    { preferred: "telegram", channels: undefined, delivery: "telegram", hint: "Код придёт в официальный чат «Verification Codes» в Telegram" },
    { preferred: "sms", channels: both, delivery: "sms", hint: "Код придёт обычным SMS-сообщением на этот номер" },
    { preferred: "sms", channels: smsOnly, delivery: "sms", hint: "Код придёт обычным SMS-сообщением · Telegram недоступен" },
    { preferred: "telegram", channels: smsOnly, delivery: "sms", hint: "Код придёт обычным SMS-сообщением · Telegram недоступен" },
    {
      preferred: "sms",
      channels: telegramOnly,
      delivery: "telegram",
      hint: "Код придёт в официальный чат «Verification Codes» в Telegram · SMS пока недоступны",
    },
    { preferred: "sms", channels: none, delivery: "telegram", hint: "Сервер пока не может отправлять коды" },
  ] as const)("preferring $preferred with $channels sends by $delivery", ({ preferred, channels, delivery, hint }) => {
    expect(deliveryFor(preferred, channels)).toBe(delivery);
    expect(deliveryHint(delivery, channels)).toBe(hint);
    expect(noChannels(channels)).toBe(channels === none);
  });
});

describe("the resend countdown", () => {
  const sentAt = 1_000_000;
  it.each([
    { after: 0, resend: 60, left: 60, shown: "1:00" },
    { after: 1, resend: 60, left: 60, shown: "1:00" },
    { after: 1000, resend: 60, left: 59, shown: "0:59" },
    { after: 1001, resend: 60, left: 59, shown: "0:59" },
    { after: 59_001, resend: 60, left: 1, shown: "0:01" },
    { after: 60_000, resend: 60, left: 0, shown: "0:00" },
    { after: 90_000, resend: 60, left: 0, shown: "0:00" },
    { after: 0, resend: 65, left: 65, shown: "1:05" },
    { after: -5000, resend: 60, left: 65, shown: "1:05" },
  ])("$after ms after a send with $resend s shows $shown", ({ after, resend, left, shown }) => {
    expect(secondsLeft(sentAt, resend, sentAt + after)).toBe(left);
    expect(formatCountdown(left)).toBe(shown);
  });
});

describe("the step shown", () => {
  it.each([
    { chosen: "code", onboarding: true, challenge: true, shown: "profile" },
    { chosen: "done", onboarding: true, challenge: false, shown: "done" },
    { chosen: "phone", onboarding: false, challenge: true, shown: "twofactor" },
    { chosen: "done", onboarding: false, challenge: true, shown: "done" },
    { chosen: "welcome", onboarding: false, challenge: false, shown: "welcome" },
  ] as const)("$chosen with onboarding $onboarding and a challenge $challenge shows $shown", ({ chosen, onboarding, challenge, shown }) => {
    expect(shownStep(chosen, onboarding, challenge)).toBe(shown);
  });

  it("slides forward to later steps and the same step, back to earlier ones", () => {
    expect(directionTo("code", "phone")).toBe(1);
    expect(directionTo("profile", "profile")).toBe(1);
    expect(directionTo("phone", "twofactor")).toBe(-1);
    expect(directionTo("welcome", "phone")).toBe(-1);
    expect(directionTo("done", "profile")).toBe(1);
  });

  it("shows a third dot only while a second step is pending", () => {
    expect(progressSteps(false)).toEqual(["phone", "code", "profile"]);
    expect(progressSteps(true)).toEqual(["phone", "code", "twofactor", "profile"]);
    expect(progressSteps(true).map((dot) => reached(dot, "twofactor"))).toEqual([true, true, true, false]);
  });
});

describe("the user name", () => {
  it.each([
    ["anna_k", true],
    ["Anna1", true],
    ["a".repeat(32), true],
    ["a".repeat(33), false],
    ["anna", false],
    ["1anna", false],
    ["anna_", false],
    ["an__na", false],
    ["anna k", false],
    ["анна_к", false],
  ])("%s well-formed: %s", (name, ok) => {
    expect(wellFormed(name)).toBe(ok);
  });

  it.each([
    { name: "", checked: null, state: "idle" },
    { name: "a", checked: null, state: "invalid" },
    { name: "anna_k", checked: null, state: "checking" },
    { name: "anna_k", checked: { name: "anna_", available: true }, state: "checking" },
    { name: "anna_k", checked: { name: "anna_k", available: null }, state: "idle" },
    { name: "anna_k", checked: { name: "anna_k", available: true }, state: "free" },
    { name: "anna_k", checked: { name: "anna_k", available: false }, state: "taken" },
  ] as const)("$name after $checked is $state", ({ name, checked, state }) => {
    expect(availability(name, checked)).toBe(state);
  });
});
