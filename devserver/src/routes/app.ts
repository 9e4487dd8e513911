import { appConfigSchema, visitBodySchema } from "@vexo/shared";
import type { Deps } from "../deps";
import { json, noContent, type Route } from "../http/router";
import { readBody } from "../http/validate";
import { route } from "./route";

export function appRoutes(deps: Deps): Route[] {
  return [
    route("GET", "/v1/app/config", "app.config", () => json(appConfigSchema, deps.store.appConfig), false),
    // Visits are counted nowhere; the body is still held to its rule.
    route("POST", "/v1/stats/visit", "app.visit", ({ body }) => {
      readBody(visitBodySchema, body);
      return noContent();
    }, false),
  ];
}
