import { apiErrorSchema } from "@vexo/shared/errors";
import type { HttpRequest, HttpResponse } from "@/platform";
import { ApiError } from "../api-error";
import type { TokenProvider } from "./token-provider";

export type HttpFunction = (request: HttpRequest) => Promise<HttpResponse>;

/** Anything that reads a parsed JSON value strictly, raising on a mismatch. */
export interface Schema<T> {
  parse(value: unknown): T;
}

export type QueryValue = string | number | null | undefined;

export interface RequestOptions<T = unknown> {
  body?: unknown;
  /** Entries whose value is absent are left out of the URL. */
  query?: Record<string, QueryValue>;
  schema?: Schema<T>;
  /** Whether the access token is sent; true unless told otherwise. */
  auth?: boolean;
  /**
   * The access token to send, in place of asking the session for one (the logout, which goes
   * out after the session has stopped handing tokens out). A refusal of it is final.
   */
  bearer?: string;
}

export const REQUEST_TIMEOUT_MS = 20_000;

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function failureText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/** Sets a header, replacing one of the same name in any letter case. */
function setHeader(headers: Record<string, string>, name: string, value: string): void {
  const lower = name.toLowerCase();
  for (const existing of Object.keys(headers)) {
    if (existing.toLowerCase() === lower) delete headers[existing];
  }
  headers[name] = value;
}

function errorFromAnswer(response: HttpResponse): ApiError {
  const answer = apiErrorSchema.safeParse(parseJson(response.body));
  if (answer.success) {
    const { code, message, details, retryAfterSec } = answer.data.error;
    return new ApiError({ status: response.status, code, message, details, retryAfterSec });
  }
  return new ApiError({
    status: response.status,
    code: response.status >= 500 ? "internal" : "bad_request",
    message: `HTTP ${response.status}`,
  });
}

/**
 * The one way the page reaches the server's REST API. A call that meets a refused access token
 * refreshes the session once and repeats itself once; every other retry belongs to the query
 * cache and the outbox.
 */
export class ApiClient {
  readonly baseUrl: string;
  private readonly http: HttpFunction;
  private readonly defaultHeaders: Record<string, string>;
  private tokens: TokenProvider | undefined;

  constructor(baseUrl: string, http: HttpFunction, defaultHeaders: Record<string, string> = {}) {
    this.baseUrl = baseUrl.replace(/\/+$/, "");
    this.http = http;
    this.defaultHeaders = { ...defaultHeaders };
  }

  setTokenProvider(provider: TokenProvider): void {
    this.tokens = provider;
  }

  /**
   * The validated answer; the parsed JSON when the call has no schema; nothing (undefined) for a
   * 204 or an empty answer, even when the call has a schema.
   */
  request<T>(
    method: string,
    path: string,
    options: RequestOptions<T> & { schema: Schema<T> },
    retried?: boolean,
  ): Promise<T | undefined>;
  request(method: string, path: string, options?: RequestOptions, retried?: boolean): Promise<unknown>;
  async request<T>(
    method: string,
    path: string,
    options: RequestOptions<T> = {},
    retried = false,
  ): Promise<T | unknown> {
    const auth = options.auth ?? true;

    const url = new URL(this.baseUrl + path);
    for (const [name, value] of Object.entries(options.query ?? {})) {
      if (value !== undefined && value !== null) url.searchParams.append(name, String(value));
    }

    const headers: Record<string, string> = { ...this.defaultHeaders };
    setHeader(headers, "Accept", "application/json");
    const hasBody = options.body !== undefined;
    if (hasBody) setHeader(headers, "Content-Type", "application/json");
    if (auth && options.bearer !== undefined) {
      setHeader(headers, "Authorization", `Bearer ${options.bearer}`);
    } else if (auth && this.tokens) {
      // A token at hand is used without waiting: a request made while the page handles an event
      // (a chat chosen) then leaves before the event's own rendering rather than after it.
      const token = this.tokens.heldAccessToken?.() ?? (await this.tokens.getAccessToken());
      if (token) setHeader(headers, "Authorization", `Bearer ${token}`);
    }

    const httpRequest: HttpRequest = {
      method,
      url: url.toString(),
      headers,
      timeoutMs: REQUEST_TIMEOUT_MS,
    };
    if (hasBody) httpRequest.body = JSON.stringify(options.body);

    let response: HttpResponse;
    try {
      response = await this.http(httpRequest);
    } catch (reason) {
      throw new ApiError({ status: 0, code: "network", message: failureText(reason) });
    }

    if (response.status >= 400) {
      const error = errorFromAnswer(response);
      if (
        response.status === 401 &&
        auth &&
        options.bearer === undefined &&
        !retried &&
        error.code === "unauthorized" &&
        this.tokens
      ) {
        const fresh = await this.tokens.onUnauthorized();
        if (fresh) return this.request(method, path, options, true);
      }
      throw error;
    }

    if (response.status === 204 || response.body === "") return undefined;
    const value = parseJson(response.body);
    return options.schema ? options.schema.parse(value) : value;
  }
}
