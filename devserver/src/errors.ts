import type { ErrorCode } from "@vexo/shared";

/** A refusal answered with the protocol's error body. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly code: ErrorCode,
    message: string,
    readonly details?: unknown,
    readonly retryAfterSec?: number,
  ) {
    super(message);
    this.name = "HttpError";
  }

  body(): { error: { code: ErrorCode; message: string; details?: unknown; retryAfterSec?: number } } {
    return {
      error: {
        code: this.code,
        message: this.message,
        ...(this.details !== undefined ? { details: this.details } : {}),
        ...(this.retryAfterSec !== undefined ? { retryAfterSec: this.retryAfterSec } : {}),
      },
    };
  }
}

export const badRequest = (message: string) => new HttpError(400, "bad_request", message);
export const validationFailed = (message: string, details?: unknown) =>
  new HttpError(400, "validation_failed", message, details);
export const unauthorized = (message = "access token refused") =>
  new HttpError(401, "unauthorized", message);
export const forbidden = (message: string) => new HttpError(403, "forbidden", message);
export const notFound = (message = "not found") => new HttpError(404, "not_found", message);
export const conflict = (message: string) => new HttpError(409, "conflict", message);

/** An answer or frame the server built that breaks its own schema: a bug in this server. */
export class ServerBug extends Error {
  override name = "ServerBug";
}
