import { callJoinResponseSchema, callsStateResponseSchema, startCallBodySchema } from "@vexo/shared";
import { callsState, declineCall, joinCall, leaveCall, startCall } from "../calls";
import type { Deps } from "../deps";
import { accountOf, json, noContent, type Route } from "../http/router";
import { readBody } from "../http/validate";
import { route } from "./route";

export function callRoutes(deps: Deps): Route[] {
  return [
    route("GET", "/v1/calls", "calls.state", (context) =>
      json(callsStateResponseSchema, callsState(deps, accountOf(context).user.id)),
    ),
    route("POST", "/v1/chats/:id/call", "calls.start", (context) => {
      const { user, session } = accountOf(context);
      const { kind } = readBody(startCallBodySchema, context.body ?? {});
      return json(callJoinResponseSchema, startCall(deps, context.params.id!, user.id, session.id, kind));
    }),
    route("POST", "/v1/chats/:id/call/join", "calls.join", (context) => {
      const { user, session } = accountOf(context);
      return json(callJoinResponseSchema, joinCall(deps, context.params.id!, user.id, session.id));
    }),
    route("POST", "/v1/chats/:id/call/decline", "calls.decline", (context) => {
      declineCall(deps, context.params.id!, accountOf(context).user.id);
      return noContent();
    }),
    route("POST", "/v1/chats/:id/call/leave", "calls.leave", (context) => {
      const { user, session } = accountOf(context);
      leaveCall(deps, context.params.id!, user.id, session.id);
      return noContent();
    }),
  ];
}
