import {
  attachmentSchema,
  mediaUrlResponseSchema,
  meSchema,
  presignAttachmentBodySchema,
  presignAvatarBodySchema,
  presignResponseSchema,
  setAvatarBodySchema,
} from "@vexo/shared";
import {
  attachmentDownload,
  attachmentView,
  completeAttachment,
  presignAttachment,
  presignAvatar,
  removeAvatar,
  setAvatar,
} from "../attachments";
import type { Deps } from "../deps";
import type { ObjectStore } from "../files/object-store";
import { accountOf, json, type Route, type RouteContext } from "../http/router";
import { readBody } from "../http/validate";
import { meView } from "../users";
import { route } from "./route";

export function attachmentRoutes(deps: Deps, files: ObjectStore): Route[] {
  const userOf = (context: RouteContext) => accountOf(context).user;
  return [
    route("POST", "/v1/attachments/presign", "attachments.presign", (context) =>
      json(presignResponseSchema, presignAttachment(deps, files, userOf(context).id, readBody(presignAttachmentBodySchema, context.body)))),
    route("POST", "/v1/attachments/:id/complete", "attachments.complete", (context) =>
      json(attachmentSchema, attachmentView(completeAttachment(deps, files, userOf(context).id, context.params.id!)))),
    route("GET", "/v1/attachments/:id/url", "attachments.url", (context) =>
      json(mediaUrlResponseSchema, attachmentDownload(deps, files, userOf(context).id, context.params.id!))),
    route("POST", "/v1/me/avatar/presign", "attachments.presignAvatar", (context) =>
      json(presignResponseSchema, presignAvatar(deps, files, userOf(context).id, readBody(presignAvatarBodySchema, context.body)))),
    route("POST", "/v1/me/avatar", "attachments.setAvatar", (context) => {
      const { key } = readBody(setAvatarBodySchema, context.body);
      return json(meSchema, meView(setAvatar(deps, files, userOf(context), key)));
    }),
    route("DELETE", "/v1/me/avatar", "attachments.removeAvatar", (context) =>
      json(meSchema, meView(removeAvatar(userOf(context))))),
  ];
}
