import { ZodError, z } from "zod";
import { describe, expect, it, vi } from "vitest";
import { answer, errorAnswer, fakeHttp, jsonAnswer } from "@/lib/testing/fake-http";
import { ApiError, humanError } from "../api-error";
import { ApiClient } from "./client";
import type { TokenProvider } from "./token-provider";

const BASE = "https://api.example.test";

function tokens(access: string | null = "access-1", fresh: string | null = "access-2") {
  return {
    getAccessToken: vi.fn(async () => access),
    onUnauthorized: vi.fn(async () => fresh),
  } satisfies TokenProvider;
}

function client(http: ReturnType<typeof fakeHttp>["http"], provider?: TokenProvider) {
  const api = new ApiClient(BASE, http, { "X-Vexo-Client": "0.3.0" });
  if (provider) api.setTokenProvider(provider);
  return api;
}

async function failure(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the call to fail");
}

describe("ApiClient request", () => {
  it("sends default headers first, then Accept, Content-Type with a body, then the token", async () => {
    const { http, requests } = fakeHttp(answer(204));
    const api = new ApiClient(BASE, http, { "X-Vexo-Client": "0.3.0", accept: "text/html" });
    api.setTokenProvider(tokens());
    await api.request("POST", "/v1/chats", { body: { type: "direct", userId: "u" } });

    expect(requests[0]).toEqual({
      method: "POST",
      url: `${BASE}/v1/chats`,
      headers: {
        "X-Vexo-Client": "0.3.0",
        Accept: "application/json",
        "Content-Type": "application/json",
        Authorization: "Bearer access-1",
      },
      body: '{"type":"direct","userId":"u"}',
      timeoutMs: 20000,
    });
    expect(Object.keys(requests[0]?.headers ?? {})).toEqual([
      "X-Vexo-Client",
      "Accept",
      "Content-Type",
      "Authorization",
    ]);
  });

  it.each([
    { name: "no provider", provider: undefined, auth: undefined },
    { name: "a provider without a token", provider: tokens(null), auth: undefined },
    { name: "a provider with an empty token", provider: tokens(""), auth: undefined },
    { name: "auth false", provider: tokens(), auth: false },
  ])("sends no Authorization and no body headers with $name", async ({ provider, auth }) => {
    const { http, requests } = fakeHttp(answer(204));
    const options = auth === undefined ? {} : { auth };
    await client(http, provider).request("GET", "/v1/me", options);
    expect(requests[0]?.headers).toEqual({ "X-Vexo-Client": "0.3.0", Accept: "application/json" });
    expect(requests[0]).not.toHaveProperty("body");
    if (auth === false) expect(provider?.getAccessToken).not.toHaveBeenCalled();
  });

  it("sends at once with a token at hand, and waits for one only when there is none", async () => {
    const { http, requests } = fakeHttp(answer(204), answer(204));
    let held: string | null = "held-1";
    const provider = { ...tokens("renewed-1"), heldAccessToken: vi.fn(() => held) } satisfies TokenProvider;
    const api = client(http, provider);

    // A request made while the page handles an event leaves before the handler returns.
    const first = api.request("GET", "/v1/me");
    expect(requests.map((r) => r.headers?.Authorization)).toEqual(["Bearer held-1"]);
    await first;
    expect(provider.getAccessToken).not.toHaveBeenCalled();

    held = null;
    const second = api.request("GET", "/v1/me");
    expect(requests).toHaveLength(1);
    await second;
    expect(requests.map((r) => r.headers?.Authorization)).toEqual(["Bearer held-1", "Bearer renewed-1"]);
  });

  it.each([
    { query: undefined, url: "/v1/search" },
    { query: {}, url: "/v1/search" },
    { query: { q: "hello world" }, url: "/v1/search?q=hello+world" },
    { query: { q: "a&b=c", doriId: undefined }, url: "/v1/search?q=a%26b%3Dc" },
    { query: { before: null, limit: 50, after: "x" }, url: "/v1/search?limit=50&after=x" },
    { query: { q: "привет" }, url: "/v1/search?q=%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82" },
  ])("encodes the query $query as $url", async ({ query, url }) => {
    const { http, requests } = fakeHttp(answer(204));
    await client(http).request("GET", "/v1/search", query === undefined ? {} : { query });
    expect(requests[0]?.url).toBe(BASE + url);
  });

  it("fails with the URL error before sending when the base is not a URL", async () => {
    const { http } = fakeHttp();
    const error = await failure(new ApiClient("not a url", http).request("GET", "/v1/me"));
    expect(error).toBeInstanceOf(TypeError);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(http).not.toHaveBeenCalled();
  });
});

describe("ApiClient answers", () => {
  const record = z.object({ id: z.string() });

  it.each([
    { name: "204 with a schema", reply: answer(204, '{"id":"x"}'), schema: record, result: undefined },
    { name: "empty 200 with a schema", reply: answer(200, ""), schema: record, result: undefined },
    { name: "a record, extra members dropped", reply: jsonAnswer(200, { id: "x", more: 1 }), schema: record, result: { id: "x" } },
    { name: "JSON without a schema", reply: jsonAnswer(201, [1, { a: 2 }]), schema: undefined, result: [1, { a: 2 }] },
    { name: "non-JSON without a schema", reply: answer(200, "<html>"), schema: undefined, result: undefined },
  ])("gives $name", async ({ reply, schema, result }) => {
    const { http } = fakeHttp(reply);
    const options = schema ? { schema } : {};
    await expect(client(http).request("GET", "/v1/x", options)).resolves.toEqual(result);
  });

  it.each([
    { name: "a body that is not JSON", reply: answer(200, "<html>ok</html>") },
    { name: "a record of the wrong shape", reply: jsonAnswer(200, { id: 5 }) },
  ])("fails the schema, not as an ApiError, for $name", async ({ reply }) => {
    const { http } = fakeHttp(reply);
    const error = await failure(client(http).request("GET", "/v1/x", { schema: record }));
    expect(error).toBeInstanceOf(ZodError);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(humanError(error)).toBe("Что-то пошло не так");
  });
});

describe("ApiClient failed answers", () => {
  it.each([
    {
      name: "an HTML 404",
      reply: answer(404, "<html><body>Not Found</body></html>", { "content-type": "text/html" }),
      expected: { status: 404, code: "bad_request", message: "HTTP 404" },
      text: "HTTP 404",
    },
    {
      name: "an HTML 502",
      reply: answer(502, "<html>Bad Gateway</html>"),
      expected: { status: 502, code: "internal", message: "HTTP 502" },
      text: "Что-то пошло не так",
    },
    {
      name: "an empty 500",
      reply: answer(500),
      expected: { status: 500, code: "internal", message: "HTTP 500" },
      text: "Что-то пошло не так",
    },
    {
      name: "an error answer with details and a wait",
      reply: errorAnswer(429, "otp_invalid", "wrong code", { details: { remainingAttempts: 2 }, retryAfterSec: 30 }),
      expected: { status: 429, code: "otp_invalid", message: "wrong code", details: { remainingAttempts: 2 }, retryAfterSec: 30 },
      text: "Неверный код. Осталось попыток: 2",
    },
    {
      name: "an error answer whose code is not one of ours",
      reply: errorAnswer(409, "teapot"),
      expected: { status: 409, code: "bad_request", message: "HTTP 409" },
      text: "HTTP 409",
    },
    {
      name: "an error answer with a negative wait",
      reply: errorAnswer(503, "internal", "busy", { retryAfterSec: -1 }),
      expected: { status: 503, code: "internal", message: "HTTP 503" },
      text: "Что-то пошло не так",
    },
    {
      name: "a conflict with the server's message",
      reply: errorAnswer(409, "conflict", "already a member"),
      expected: { status: 409, code: "conflict", message: "already a member" },
      text: "already a member",
    },
  ])("turns $name into an ApiError", async ({ reply, expected, text }) => {
    const { http } = fakeHttp(reply);
    const error = await failure(client(http).request("GET", "/v1/x", { schema: z.object({}) }));
    expect(error).toBeInstanceOf(ApiError);
    const apiError = error as ApiError;
    expect({
      status: apiError.status,
      code: apiError.code,
      message: apiError.message,
      ...(apiError.details === undefined ? {} : { details: apiError.details }),
      ...(apiError.retryAfterSec === undefined ? {} : { retryAfterSec: apiError.retryAfterSec }),
    }).toEqual(expected);
    expect(apiError.isNetwork).toBe(false);
    expect(humanError(apiError)).toBe(text);
  });

  it.each([
    { name: "an error", reason: new Error("connection refused for url (https://api.example.test/v1/me)") },
    { name: "the host's plain text", reason: "operation timed out" },
  ])("turns a transport failure with $name into status 0 network", async ({ reason }) => {
    const { http } = fakeHttp(reason);
    const error = (await failure(client(http).request("GET", "/v1/me"))) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.status).toBe(0);
    expect(error.code).toBe("network");
    expect(error.isNetwork).toBe(true);
    expect(error.message).toBe(reason instanceof Error ? reason.message : reason);
    expect(humanError(error)).toBe("Нет соединения с сервером");
  });
});

describe("ApiClient refresh on a refused token", () => {
  const record = z.object({ id: z.string() });

  it("refreshes once and repeats the call with the fresh token", async () => {
    const { http, requests } = fakeHttp(errorAnswer(401, "unauthorized"), jsonAnswer(200, { id: "me" }));
    const provider = tokens("stale", "fresh");
    provider.getAccessToken.mockResolvedValueOnce("stale").mockResolvedValueOnce("fresh");
    const result = await client(http, provider).request("POST", "/v1/x", { body: { a: 1 }, schema: record });

    expect(result).toEqual({ id: "me" });
    expect(provider.onUnauthorized).toHaveBeenCalledTimes(1);
    expect(requests.map((r) => r.headers?.Authorization)).toEqual(["Bearer stale", "Bearer fresh"]);
    expect(requests[1]).toMatchObject({ method: "POST", url: `${BASE}/v1/x`, body: '{"a":1}' });
  });

  it("sends a token it is given instead of asking for one, and a refusal of it is final", async () => {
    const { http, requests } = fakeHttp(errorAnswer(401, "unauthorized", "revoked"));
    const provider = tokens();
    const error = (await failure(client(http, provider).request("POST", "/v1/auth/logout", { bearer: "given" }))) as ApiError;
    expect(error.message).toBe("revoked");
    expect(requests.map((r) => r.headers?.Authorization)).toEqual(["Bearer given"]);
    expect(provider.getAccessToken).not.toHaveBeenCalled();
    expect(provider.onUnauthorized).not.toHaveBeenCalled();
  });

  it("raises a second 401 on the repetition without another refresh", async () => {
    const { http } = fakeHttp(errorAnswer(401, "unauthorized", "first"), errorAnswer(401, "unauthorized", "second"));
    const provider = tokens();
    const error = (await failure(client(http, provider).request("GET", "/v1/me"))) as ApiError;
    expect(error.message).toBe("second");
    expect(provider.onUnauthorized).toHaveBeenCalledTimes(1);
    expect(http).toHaveBeenCalledTimes(2);
  });

  it.each([
    { name: "session_revoked", reply: errorAnswer(401, "session_revoked"), auth: true, code: "session_revoked" },
    { name: "a call with auth false", reply: errorAnswer(401, "unauthorized"), auth: false, code: "unauthorized" },
    { name: "a 401 that is not an error answer", reply: answer(401, "Unauthorized"), auth: true, code: "bad_request" },
    { name: "unauthorized with another status", reply: errorAnswer(403, "unauthorized"), auth: true, code: "unauthorized" },
  ])("raises at once, without a refresh, for $name", async ({ reply, auth, code }) => {
    const { http } = fakeHttp(reply);
    const provider = tokens();
    const error = (await failure(client(http, provider).request("GET", "/v1/x", { auth }))) as ApiError;
    expect(error.code).toBe(code);
    expect(provider.onUnauthorized).not.toHaveBeenCalled();
    expect(http).toHaveBeenCalledTimes(1);
  });

  it("raises the 401 without a provider", async () => {
    const { http } = fakeHttp(errorAnswer(401, "unauthorized"));
    const error = (await failure(client(http).request("GET", "/v1/me"))) as ApiError;
    expect(error.code).toBe("unauthorized");
    expect(http).toHaveBeenCalledTimes(1);
  });

  it.each([null, ""])("raises the first 401 when the refresh gives %j", async (fresh) => {
    const { http } = fakeHttp(errorAnswer(401, "unauthorized", "token expired"));
    const provider = tokens("stale", fresh);
    const error = (await failure(client(http, provider).request("GET", "/v1/me"))) as ApiError;
    expect(error.message).toBe("token expired");
    expect(http).toHaveBeenCalledTimes(1);
  });

  it("raises the refresh's own failure", async () => {
    const { http } = fakeHttp(errorAnswer(401, "unauthorized"));
    const provider = tokens();
    const offline = new ApiError({ status: 0, code: "network", message: "offline" });
    provider.onUnauthorized.mockRejectedValueOnce(offline);
    await expect(client(http, provider).request("GET", "/v1/me")).rejects.toBe(offline);
  });
});
