import { deviceKeySchema, deviceKeysResponseSchema, registerDeviceKeyBodySchema } from "@vexo/shared";
import { requireMembership } from "../chats";
import type { Deps } from "../deps";
import { accountOf, json, type Route } from "../http/router";
import { readBody } from "../http/validate";
import { keysOfChat, keysOfUsers, keyView, registerKey } from "../keys";
import { requireUser } from "../users";
import { route } from "./route";

export function keyRoutes(deps: Deps): Route[] {
  return [
    route("PUT", "/v1/keys/device", "keys.register", (context) =>
      json(deviceKeySchema, keyView(registerKey(deps, accountOf(context).user.id, readBody(registerDeviceKeyBodySchema, context.body))))),
    route("GET", "/v1/chats/:id/devices/keys", "keys.forDori", (context) => {
      const { chat } = requireMembership(deps, context.params.id!, accountOf(context).user.id);
      return json(deviceKeysResponseSchema, { devices: keysOfChat(deps, chat).map(keyView) });
    }),
    route("GET", "/v1/users/:id/devices/keys", "keys.forUser", (context) => {
      const user = requireUser(deps, context.params.id!);
      return json(deviceKeysResponseSchema, { devices: keysOfUsers(deps, [user.id]).map(keyView) });
    }),
  ];
}
