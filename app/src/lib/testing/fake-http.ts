import { vi } from "vitest";
import type { HttpRequest, HttpResponse } from "@/platform";

/** A scripted answer: a response, a failure of the transport, or a function of the request. */
export type Reply = HttpResponse | Error | string | ((request: HttpRequest) => HttpResponse);

/** An HTTP function that answers from a script, in order, and records what it was asked. */
export function fakeHttp(...replies: Reply[]) {
  const requests: HttpRequest[] = [];
  const http = vi.fn(async (request: HttpRequest): Promise<HttpResponse> => {
    requests.push(request);
    const reply = replies.shift();
    if (reply === undefined) throw new Error(`unexpected request ${request.method} ${request.url}`);
    if (reply instanceof Error || typeof reply === "string") throw reply;
    return typeof reply === "function" ? reply(request) : reply;
  });
  return { http, requests };
}

export function answer(status: number, body = "", headers: Record<string, string> = {}): HttpResponse {
  return { status, headers, body };
}

export function jsonAnswer(status: number, value: unknown): HttpResponse {
  return answer(status, JSON.stringify(value), { "content-type": "application/json" });
}

export function errorAnswer(
  status: number,
  code: string,
  message = "server says no",
  extra: Record<string, unknown> = {},
): HttpResponse {
  return jsonAnswer(status, { error: { code, message, ...extra } });
}
