import {
  meSchema,
  presenceQuerySchema,
  presenceResponseSchema,
  publicUserSchema,
  updateProfileBodySchema,
  usernameAvailableQuerySchema,
  usernameAvailableResponseSchema,
  userSearchQuerySchema,
  userSearchResponseSchema,
} from "@vexo/shared";
import type { Deps } from "../deps";
import { accountOf, json, type Route } from "../http/router";
import { readBody, readQuery } from "../http/validate";
import { meView, nameTaken, publicUser, requireUser, searchUsers, updateProfile } from "../users";
import { route } from "./route";

export function meRoutes(deps: Deps): Route[] {
  return [
    route("GET", "/v1/me", "me.get", (context) => json(meSchema, meView(accountOf(context).user))),
    route("PATCH", "/v1/me", "me.update", (context) => {
      const user = updateProfile(deps, accountOf(context).user, readBody(updateProfileBodySchema, context.body));
      return json(meSchema, meView(user));
    }),
    route("GET", "/v1/users/username-available", "me.usernameAvailable", (context) => {
      const { username } = readQuery(usernameAvailableQuerySchema, context.query);
      const available = !nameTaken(deps, username, { userId: accountOf(context).user.id });
      return json(usernameAvailableResponseSchema, { available });
    }),
    route("GET", "/v1/users/search", "users.search", (context) => {
      const { q } = readQuery(userSearchQuerySchema, context.query);
      const users = searchUsers(deps, accountOf(context).user.id, q).map((u) => publicUser(deps, u));
      return json(userSearchResponseSchema, { users });
    }),
    route("GET", "/v1/users/:id", "users.get", (context) =>
      json(publicUserSchema, publicUser(deps, requireUser(deps, context.params.id!)))),
    route("GET", "/v1/presence", "users.presence", (context) => {
      const { userIds } = readQuery(presenceQuerySchema, context.query);
      const presence = [...new Set(userIds)].flatMap((id) => {
        const user = deps.store.users.get(id);
        if (!user) return [];
        const view = publicUser(deps, user);
        return [{ userId: id, online: deps.events.isOnline(id), lastSeenAt: view.lastSeenAt }];
      });
      return json(presenceResponseSchema, { presence });
    }),
  ];
}
