import type { IncomingMessage, ServerResponse } from "node:http";
import { apiErrorSchema } from "@vexo/shared";
import type { AnswerChecker } from "../answers";
import type { Switches } from "../admin/switches";
import { authenticate, tokenOwner } from "../auth/sessions";
import type { Deps } from "../deps";
import { badRequest, HttpError, notFound, ServerBug } from "../errors";
import { parseJsonBody, readRawBody } from "./body";
import { allowCrossOrigin, answerPreflight } from "./cors";
import type { Answer, Router } from "./router";

export interface DispatchParts {
  deps: Deps;
  router: Router;
  switches: Switches;
  checker: AnswerChecker;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function splitPath(pathname: string): string[] {
  try {
    return pathname.split("/").map((segment) => decodeURIComponent(segment));
  } catch {
    throw badRequest("malformed percent-encoding in the path");
  }
}

function bearer(req: IncomingMessage): string | undefined {
  const header = req.headers.authorization;
  const match = header === undefined ? null : /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match?.[1];
}

/** Whose traffic a call is: its bearer token's user, else the user of a refresh token it carries. */
function callerOf(deps: Deps, token: string | undefined, body: unknown): string | undefined {
  const owner = token === undefined ? undefined : tokenOwner(deps, token);
  if (owner !== undefined) return owner;
  const refresh = (body as { refreshToken?: unknown } | null | undefined)?.refreshToken;
  return typeof refresh === "string" ? tokenOwner(deps, refresh) : undefined;
}

function send(res: ServerResponse, answer: Answer): void {
  if (answer.value === undefined) {
    res.writeHead(answer.status).end();
    return;
  }
  const text = JSON.stringify(answer.value);
  res.writeHead(answer.status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
  });
  res.end(text);
}

/** Serves one request under `/v1/`: every failure is answered once, in the protocol's error body. */
export async function dispatchApi(parts: DispatchParts, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  const { deps, router, switches, checker } = parts;
  allowCrossOrigin(res);
  if (req.method === "OPTIONS") {
    answerPreflight(res);
    return;
  }
  try {
    const found = router.match(req.method ?? "GET", splitPath(url.pathname));
    if (!("route" in found)) {
      throw found.allowed.length > 0
        ? new HttpError(405, "bad_request", `use ${found.allowed.join(" or ")} here`)
        : notFound(`no operation at ${url.pathname}`);
    }
    const { route, params } = found;
    const body = parseJsonBody(await readRawBody(req));
    const token = bearer(req);
    // A user whose network is switched off gets no answer at all, as if the call never arrived.
    if (switches.stops(callerOf(deps, token, body), route.operation)) {
      req.socket.destroy();
      return;
    }

    const delay = switches.delayOf(route.operation);
    if (delay > 0) await sleep(delay);
    const fault = switches.take(route.operation);
    if (fault?.kind === "drop") {
      req.socket.destroy();
      return;
    }
    if (fault) throw new HttpError(fault.status, fault.code, fault.message);

    const account = route.auth ? authenticate(deps, token) : null;
    const answer = route.handle({
      params,
      query: url.searchParams,
      body,
      account,
      ...(token === undefined ? {} : { bearer: token }),
      ip: req.socket.remoteAddress ?? null,
    });
    if (answer.value !== undefined) {
      if (!answer.schema) throw new ServerBug(`${route.operation} answers a body without a schema`);
      checker.check(answer.schema, answer.value, `answer of ${route.operation}`);
    }
    send(res, answer);
  } catch (error) {
    sendError(parts, res, error);
  }
}

export function sendError(parts: Pick<DispatchParts, "checker" | "deps">, res: ServerResponse, error: unknown): void {
  let refusal: HttpError;
  if (error instanceof HttpError) {
    refusal = error;
  } else {
    if (!(error instanceof ServerBug)) parts.deps.options.log(`[server bug] ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
    refusal = new HttpError(500, "internal", error instanceof Error ? error.message : "internal error");
  }
  const body = refusal.body();
  try {
    parts.checker.check(apiErrorSchema, body, "error body");
  } catch {
    // Already recorded; the answer still goes out as an internal error.
  }
  if (res.headersSent) {
    res.destroy();
    return;
  }
  send(res, { status: refusal.status, schema: apiErrorSchema, value: body });
}
