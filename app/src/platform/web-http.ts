import type { HttpRequest, HttpResponse } from "./types";

/** One request through the browser's fetch; the time-out covers reading the body as well. */
export async function webHttp(request: HttpRequest): Promise<HttpResponse> {
  const timeoutMs = request.timeoutMs;
  const controller = timeoutMs ? new AbortController() : undefined;
  const timer = controller ? setTimeout(() => controller.abort(), timeoutMs) : undefined;
  try {
    const init: RequestInit = { method: request.method };
    if (request.headers) init.headers = request.headers;
    if (request.body !== undefined) init.body = request.body;
    if (controller) init.signal = controller.signal;
    const response = await fetch(request.url, init);
    const headers: Record<string, string> = {};
    response.headers.forEach((value, name) => {
      headers[name.toLowerCase()] = value;
    });
    const body = await response.text();
    return { status: response.status, headers, body };
  } finally {
    if (timer !== undefined) clearTimeout(timer);
  }
}
