import type { Route, RouteContext, Answer } from "../http/router";

/** A route of the table; every route needs the access token unless `auth` is false. */
export function route(
  method: Route["method"],
  pattern: string,
  operation: string,
  handle: (context: RouteContext) => Answer,
  auth = true,
): Route {
  return { method, pattern, operation, auth, handle };
}
