import {
  editMessageBodySchema,
  emojiSchema,
  forwardBodySchema,
  historyQuerySchema,
  historyResponseSchema,
  mediaQuerySchema,
  messageSchema,
  reactionSummarySchema,
  searchQuerySchema,
  searchResponseSchema,
  sendMessageBodySchema,
} from "@vexo/shared";
import { z } from "zod";
import { announceMessage } from "../chats";
import type { Deps } from "../deps";
import { accountOf, json, noContent, type Route } from "../http/router";
import { readBody, readQuery } from "../http/validate";
import { mediaHistory } from "../media-history";
import { messageView } from "../message-view";
import { deleteMessage, editMessage, forwardMessages, history, searchMessages, sendMessage, setReaction } from "../messages";
import { route } from "./route";

const reactionsAnswer = z.object({ reactions: z.array(reactionSummarySchema) });
const forwardAnswer = z.object({ items: z.array(messageSchema) });

export function messageRoutes(deps: Deps): Route[] {
  const react = (on: boolean) =>
    route(on ? "PUT" : "DELETE", "/v1/messages/:id/reactions/:emoji", on ? "messages.react" : "messages.unreact", (context) => {
      const emoji = readBody(z.object({ emoji: emojiSchema }), { emoji: context.params.emoji }).emoji;
      const reactions = setReaction(deps, accountOf(context).user.id, context.params.id!, emoji, on);
      return json(reactionsAnswer, { reactions });
    });

  return [
    route("GET", "/v1/chats/:id/messages", "chats.history", (context) =>
      json(historyResponseSchema, history(deps, accountOf(context).user.id, context.params.id!, readQuery(historyQuerySchema, context.query)))),
    route("GET", "/v1/chats/:id/media", "chats.media", (context) =>
      json(historyResponseSchema, mediaHistory(deps, accountOf(context).user.id, context.params.id!, readQuery(mediaQuerySchema, context.query)))),
    route("POST", "/v1/chats/:id/messages", "chats.send", (context) => {
      const body = readBody(sendMessageBodySchema, context.body);
      const { message, fresh } = sendMessage(deps, accountOf(context).user.id, context.params.id!, body);
      if (fresh) announceMessage(deps, deps.store.chats.get(message.doriId)!, message);
      return json(messageSchema, messageView(deps.store, message), fresh ? 201 : 200);
    }),
    route("PATCH", "/v1/messages/:id", "messages.edit", (context) => {
      const message = editMessage(deps, accountOf(context).user.id, context.params.id!, readBody(editMessageBodySchema, context.body));
      return json(messageSchema, messageView(deps.store, message));
    }),
    route("DELETE", "/v1/messages/:id", "messages.remove", (context) => {
      deleteMessage(deps, accountOf(context).user.id, context.params.id!);
      return noContent();
    }),
    route("POST", "/v1/messages/forward", "messages.forward", (context) => {
      const copies = forwardMessages(deps, accountOf(context).user.id, readBody(forwardBodySchema, context.body));
      return json(forwardAnswer, { items: copies.map((m) => messageView(deps.store, m)) });
    }),
    react(true),
    react(false),
    route("GET", "/v1/search", "search", (context) =>
      json(searchResponseSchema, searchMessages(deps, accountOf(context).user.id, readQuery(searchQuerySchema, context.query)))),
  ];
}
