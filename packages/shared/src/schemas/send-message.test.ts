import { describe, expect, it } from "vitest";
import { fixtures, ids } from "../fixtures";
import { MESSAGE_MAX_LENGTH } from "../constants";
import { sendMessageBodySchema } from "./messages";

const base = { clientMsgId: ids.clientMsg };

function issues(value: unknown): string[] {
  const result = sendMessageBodySchema.safeParse(value);
  return result.success ? [] : result.error.issues.map((issue) => issue.message);
}

describe("SendMessageBody content", () => {
  it.each([
    ["a text", { ...base, body: "привет" }],
    ["blanks with one attachment id", { ...base, body: "  \n", attachmentIds: [ids.attachment] }],
    ["one envelope and no text", { ...base, envelopes: [fixtures.envelope] }],
    ["a reply with a text", { ...base, body: "да", replyToId: ids.message }],
  ])("accepts %s", (_, value) => {
    expect(sendMessageBodySchema.safeParse(value).success).toBe(true);
  });

  it.each([
    ["no text at all", base],
    ["an empty text", { ...base, body: "" }],
    ["blanks only", { ...base, body: " \t\n\u00a0\u2028\ufeff" }],
    ["blanks and empty lists", { ...base, body: "   ", attachmentIds: [], envelopes: [] }],
  ])("refuses %s with empty_message", (_, value) => {
    expect(issues(value)).toEqual(["empty_message"]);
  });

  it("keeps the text as written (blanks are only looked through, not cut)", () => {
    expect(sendMessageBodySchema.parse({ ...base, body: "  hi  " }).body).toBe("  hi  ");
  });

  it("fills attachmentIds with an empty list when left out", () => {
    expect(sendMessageBodySchema.parse({ ...base, body: "x" }).attachmentIds).toEqual([]);
  });
});

describe("SendMessageBody limits", () => {
  const astral = "😀"; // two UTF-16 code units

  it.each([
    ["4096 plain characters", "a".repeat(MESSAGE_MAX_LENGTH), true],
    ["4097 plain characters", "a".repeat(MESSAGE_MAX_LENGTH + 1), false],
    ["2048 characters outside the BMP (4096 units)", astral.repeat(2048), true],
    ["2048 astral characters and one more", `${astral.repeat(2048)}a`, false],
  ])("a text of %s", (_, body, valid) => {
    expect(sendMessageBodySchema.safeParse({ ...base, body }).success).toBe(valid);
  });

  it.each([
    ["10 attachment ids", { attachmentIds: Array(10).fill(ids.attachment) }, true],
    ["11 attachment ids", { attachmentIds: Array(11).fill(ids.attachment) }, false],
    ["64 envelopes", { envelopes: Array(64).fill(fixtures.envelope) }, true],
    ["65 envelopes", { envelopes: Array(65).fill(fixtures.envelope) }, false],
  ])("%s", (_, members, valid) => {
    expect(sendMessageBodySchema.safeParse({ ...base, body: "x", ...members }).success).toBe(valid);
  });

  it.each([
    ["a bad clientMsgId", { clientMsgId: "local-1", body: "x" }],
    ["no clientMsgId", { body: "x" }],
    ["a null body", { ...base, body: null, attachmentIds: [ids.attachment] }],
    ["a bad reply id", { ...base, body: "x", replyToId: "nope" }],
    ["a bad attachment id", { ...base, attachmentIds: ["nope"] }],
  ])("refuses %s", (_, value) => {
    expect(sendMessageBodySchema.safeParse(value).success).toBe(false);
  });
});
