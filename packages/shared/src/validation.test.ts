import { describe, expect, it } from "vitest";
import { z, ZodError } from "zod";
import { fixtures } from "./fixtures";
import { messageSchema } from "./schemas";
import { isSchemaValidationError, parseRecord, SchemaValidationError } from "./validation";

describe("parseRecord", () => {
  it("gives the record with extra members dropped and defaults filled", () => {
    const schema = z.object({ a: z.string(), n: z.number().default(1) });
    expect(parseRecord(schema, { a: "x", extra: true })).toEqual({ a: "x", n: 1 });
  });

  it("raises a SchemaValidationError listing each issue with its path", () => {
    const broken = { ...fixtures.message, id: "nope", attachments: [{ ...fixtures.attachment, size: "big" }] };
    let caught: unknown;
    try {
      parseRecord(messageSchema, broken);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(SchemaValidationError);
    const error = caught as SchemaValidationError;
    expect(error.name).toBe("SchemaValidationError");
    expect(error.issues.map((issue) => issue.path)).toEqual([["id"], ["attachments", 0, "size"]]);
    expect(error.message).toContain("id: invalid_uuid");
    expect(error.message).toContain("attachments.0.size:");
  });
});

describe("SchemaValidationError", () => {
  it("also covers the failure of a schema's own parse", () => {
    let caught: unknown;
    try {
      messageSchema.parse(null);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(ZodError);
    expect(caught instanceof SchemaValidationError).toBe(true);
    expect(isSchemaValidationError(caught)).toBe(true);
  });

  it.each([
    ["a plain Error", new Error("boom")],
    ["an error-shaped object", { name: "ZodError", issues: [] }],
    ["a text", "invalid"],
  ])("does not cover %s", (_, value) => {
    expect(value instanceof SchemaValidationError).toBe(false);
    expect(isSchemaValidationError(value)).toBe(false);
  });
});
