import type { z } from "zod";
import { ServerBug } from "./errors";

/**
 * Checks every answer and frame against its record schema before it leaves. A mismatch is a
 * bug of this server: in test mode the answer is withheld and the request fails, so the test
 * that met it fails too; otherwise it is logged and sent, so the page's own reaction shows.
 */
export class AnswerChecker {
  readonly bugs: string[] = [];

  constructor(
    private readonly strict: boolean,
    private readonly log: (line: string) => void,
  ) {}

  check(schema: z.ZodTypeAny, value: unknown, what: string): void {
    const result = schema.safeParse(value);
    if (result.success) return;
    const issues = result.error.issues
      .map((issue) => `${issue.path.join(".") || "(root)"}: ${issue.message}`)
      .join("; ");
    const text = `${what} breaks its schema: ${issues}`;
    this.bugs.push(text);
    this.log(`[server bug] ${text}`);
    if (this.strict) throw new ServerBug(text);
  }
}
