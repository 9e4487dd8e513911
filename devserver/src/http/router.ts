import type { z } from "zod";
import type { Account } from "../auth/sessions";

export interface RouteContext {
  params: Record<string, string>;
  query: URLSearchParams;
  /** The parsed JSON body; undefined when the request had none. */
  body: unknown;
  /** Set for every route that needs the access token. */
  account: Account | null;
  /** The bearer token the request carried, for routes that take one without requiring it. */
  bearer?: string;
  ip: string | null;
}

export interface Answer {
  status: number;
  /** The record schema the value must meet; absent only for answers without a body. */
  schema?: z.ZodTypeAny;
  value?: unknown;
}

export interface Route {
  method: string;
  /** Segments beginning with `:` are parameters. */
  pattern: string;
  /** The page's name of the operation; test switches address it by this. */
  operation: string;
  auth: boolean;
  handle(context: RouteContext): Answer;
}

export const json = <S extends z.ZodTypeAny>(schema: S, value: z.input<S>, status = 200): Answer => ({
  status,
  schema,
  value,
});

export const noContent = (): Answer => ({ status: 204 });

/** The account of a route that requires one. */
export function accountOf(context: RouteContext): Account {
  if (!context.account) throw new Error("route declared without auth reads the account");
  return context.account;
}

export class Router {
  private readonly routes: { route: Route; segments: string[] }[] = [];

  add(routes: readonly Route[]): void {
    for (const route of routes) this.routes.push({ route, segments: route.pattern.split("/") });
  }

  /**
   * The route for a method and an already split, percent-decoded path, or `allowed` listing the
   * methods the path does have.
   */
  match(method: string, segments: readonly string[]): { route: Route; params: Record<string, string> } | { allowed: string[] } {
    const allowed: string[] = [];
    for (const { route, segments: pattern } of this.routes) {
      const params = matchSegments(pattern, segments);
      if (!params) continue;
      if (route.method === method) return { route, params };
      allowed.push(route.method);
    }
    return { allowed };
  }
}

function matchSegments(pattern: readonly string[], segments: readonly string[]): Record<string, string> | null {
  if (pattern.length !== segments.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i]!;
    const got = segments[i]!;
    if (want.startsWith(":")) {
      if (got === "") return null;
      params[want.slice(1)] = got;
    } else if (want !== got) {
      return null;
    }
  }
  return params;
}
