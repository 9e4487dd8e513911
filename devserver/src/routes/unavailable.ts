import type { Route } from "../http/router";
import { notFound } from "../errors";
import { route } from "./route";

// Operations this server does not offer yet: phone changes and push. Each answers
// `not_found` in the error body, so the page shows its "not found" text instead of failing on
// an unreadable answer.
const UNAVAILABLE: [method: string, pattern: string, operation: string, auth: boolean][] = [
  ["POST", "/v1/me/phone/change/start", "me.startPhoneChange", true],
  ["POST", "/v1/me/phone/change/confirm-old", "me.confirmOldPhone", true],
  ["POST", "/v1/me/phone/change/confirm-new", "me.confirmNewPhone", true],
  ["GET", "/v1/push/config", "push.config", true],
  ["PUT", "/v1/push/token", "push.register", true],
  ["DELETE", "/v1/push/token", "push.unregister", true],
];

export const UNAVAILABLE_OPERATIONS = UNAVAILABLE.map(([method, pattern, operation]) => ({ method, pattern, operation }));

export function unavailableRoutes(): Route[] {
  return UNAVAILABLE.map(([method, pattern, operation, auth]) =>
    route(method, pattern, operation, () => {
      throw notFound(`${operation} is not offered by this server yet`);
    }, auth),
  );
}
