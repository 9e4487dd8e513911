import type { IncomingMessage } from "node:http";
import { badRequest, HttpError } from "../errors";

/** Room for a message with its 64 largest envelopes, and little more. */
export const MAX_BODY_BYTES = 8 * 1024 * 1024;

const tooLarge = () => new HttpError(413, "payload_too_large", `bodies are limited to ${MAX_BODY_BYTES} bytes`);

export async function readRawBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<string> {
  const declared = Number(req.headers["content-length"] ?? "0");
  if (declared > limit) throw tooLarge();
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    const piece = chunk as Buffer;
    size += piece.length;
    if (size > limit) throw tooLarge();
    chunks.push(piece);
  }
  return Buffer.concat(chunks).toString("utf8");
}

/** The JSON value of a body; undefined for an empty one. */
export function parseJsonBody(text: string): unknown {
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw badRequest("the body is not JSON");
  }
}
