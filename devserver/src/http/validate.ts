import type { z } from "zod";
import { validationFailed } from "../errors";

function refusal(error: z.ZodError, what: string) {
  const issues = error.issues.map((issue) => ({ path: issue.path, message: issue.message }));
  const first = issues[0];
  const summary = first ? `${first.path.join(".") || what}: ${first.message}` : "invalid";
  return validationFailed(`${what} refused: ${summary}`, { issues });
}

/** Reads a request body with its protocol schema; a refusal is `validation_failed` with the issues. */
export function readBody<S extends z.ZodTypeAny>(schema: S, body: unknown): z.output<S> {
  const result = schema.safeParse(body);
  if (!result.success) throw refusal(result.error, "body");
  return result.data;
}

/** Reads a query with its schema; every member arrives as text, the first of repeated ones counts. */
export function readQuery<S extends z.ZodTypeAny>(schema: S, query: URLSearchParams): z.output<S> {
  const members: Record<string, string> = {};
  for (const [name, value] of query) if (!(name in members)) members[name] = value;
  const result = schema.safeParse(members);
  if (!result.success) throw refusal(result.error, "query");
  return result.data;
}
