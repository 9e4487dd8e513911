import { z, ZodError } from "zod";

/**
 * A record that breaks its schema. Distinct from the REST client's error for a failed answer,
 * so callers can tell "the server refused" from "the server answered something unreadable".
 *
 * Every schema's own `parse` raises a plain ZodError; `instanceof SchemaValidationError` is true
 * for those as well, so one check covers both ways of reading.
 */
export class SchemaValidationError extends ZodError {
  override name = "SchemaValidationError";

  constructor(issues: z.ZodIssue[]) {
    super(issues);
  }

  override get message(): string {
    return describeIssues(this.issues);
  }

  static override [Symbol.hasInstance](value: unknown): boolean {
    return value instanceof ZodError;
  }
}

function describeIssues(issues: readonly z.ZodIssue[]): string {
  if (issues.length === 0) return "invalid record";
  return issues
    .map((issue) => (issue.path.length > 0 ? `${issue.path.join(".")}: ${issue.message}` : issue.message))
    .join("; ");
}

export function isSchemaValidationError(value: unknown): value is ZodError {
  return value instanceof ZodError;
}

/** Reads `value` with `schema`, raising a SchemaValidationError that lists every issue. */
export function parseRecord<S extends z.ZodTypeAny>(schema: S, value: unknown): z.output<S> {
  const result = schema.safeParse(value);
  if (!result.success) throw new SchemaValidationError(result.error.issues);
  return result.data;
}
