import {
  addMembersBodySchema,
  channelSearchResponseSchema,
  createDoriBodySchema,
  doriDetailsSchema,
  doriListResponseSchema,
  doriPreviewSchema,
  doriSummarySchema,
  inviteLinkResponseSchema,
  receiptSchema,
  receiptsResponseSchema,
  updateDoriBodySchema,
  updateMemberBodySchema,
  updateMyDoriSettingsBodySchema,
  markReadBodySchema,
  channelSearchQuerySchema,
} from "@vexo/shared";
import { detailsView, inviteLink, previewView, summaryView } from "../chat-views";
import { chatsOf, createChat, requireChat, requireMembership, updateChat, updateMySettings } from "../chats";
import type { Deps } from "../deps";
import { accountOf, json, noContent, type Route, type RouteContext } from "../http/router";
import { readBody, readQuery } from "../http/validate";
import {
  addMembers,
  chatByInvite,
  joinByInvite,
  joinPublic,
  publicChannel,
  removeMember,
  resetInvite,
  searchChannels,
  setRole,
} from "../members";
import { markRead, receiptView } from "../receipts";
import { route } from "./route";

export function chatRoutes(deps: Deps): Route[] {
  const mine = (context: RouteContext) => requireMembership(deps, context.params.id!, accountOf(context).user.id);
  const details = (context: RouteContext) =>
    json(doriDetailsSchema, detailsView(deps, requireChat(deps, context.params.id!), accountOf(context).user.id));

  return [
    route("GET", "/v1/chats", "chats.list", (context) => {
      const userId = accountOf(context).user.id;
      return json(doriListResponseSchema, { chats: chatsOf(deps, userId).map((chat) => summaryView(deps, chat, userId)) });
    }),
    route("POST", "/v1/chats", "chats.create", (context) => {
      const userId = accountOf(context).user.id;
      const chat = createChat(deps, userId, readBody(createDoriBodySchema, context.body));
      return json(doriSummarySchema, summaryView(deps, chat, userId));
    }),
    route("GET", "/v1/chats/:id", "chats.get", (context) => {
      mine(context);
      return details(context);
    }),
    route("PATCH", "/v1/chats/:id", "chats.update", (context) => {
      const { chat, member } = mine(context);
      updateChat(deps, member.userId, chat, member, readBody(updateDoriBodySchema, context.body));
      return details(context);
    }),
    route("PATCH", "/v1/chats/:id/me", "chats.updateMine", (context) => {
      const { chat, member } = mine(context);
      updateMySettings(deps, member.userId, chat, member, readBody(updateMyDoriSettingsBodySchema, context.body));
      return json(doriSummarySchema, summaryView(deps, chat, member.userId));
    }),
    route("POST", "/v1/chats/:id/join", "chats.join", (context) => {
      const userId = accountOf(context).user.id;
      const chat = requireChat(deps, context.params.id!);
      joinPublic(deps, chat, userId);
      return json(doriSummarySchema, summaryView(deps, chat, userId));
    }),
    route("POST", "/v1/chats/:id/invite-link", "chats.resetInviteLink", (context) => {
      const { chat, member } = mine(context);
      resetInvite(deps, member, chat);
      return json(inviteLinkResponseSchema, { inviteLink: inviteLink(deps, chat)! });
    }),
    route("POST", "/v1/chats/:id/members", "chats.addMembers", (context) => {
      const { chat, member } = mine(context);
      addMembers(deps, member, chat, readBody(addMembersBodySchema, context.body).userIds);
      return details(context);
    }),
    route("DELETE", "/v1/chats/:id/members/:userId", "chats.removeMember", (context) => {
      const { chat, member } = mine(context);
      removeMember(deps, member, chat, context.params.userId!);
      return noContent();
    }),
    route("PATCH", "/v1/chats/:id/members/:userId", "chats.setRole", (context) => {
      const { chat, member } = mine(context);
      setRole(deps, member, chat, context.params.userId!, readBody(updateMemberBodySchema, context.body).role);
      return details(context);
    }),
    route("POST", "/v1/chats/:id/read", "chats.read", (context) => {
      const { chat, member } = mine(context);
      return json(receiptSchema, markRead(deps, chat, member, readBody(markReadBodySchema, context.body).messageId));
    }),
    route("GET", "/v1/chats/:id/receipts", "chats.receipts", (context) => {
      const { chat } = mine(context);
      return json(receiptsResponseSchema, { receipts: [...chat.members.values()].map(receiptView) });
    }),

    route("GET", "/v1/channels/search", "channels.search", (context) => {
      const { q } = readQuery(channelSearchQuerySchema, context.query);
      const userId = accountOf(context).user.id;
      return json(channelSearchResponseSchema, { channels: searchChannels(deps, q).map((c) => previewView(deps, c, userId)) });
    }),
    route("GET", "/v1/channels/by-username/:username", "channels.byUsername", (context) =>
      json(doriPreviewSchema, previewView(deps, publicChannel(deps, context.params.username!), accountOf(context).user.id))),
    route("GET", "/v1/invites/:token", "invites.preview", (context) =>
      json(doriPreviewSchema, previewView(deps, chatByInvite(deps, context.params.token!), accountOf(context).user.id))),
    route("POST", "/v1/invites/:token/join", "invites.join", (context) => {
      const userId = accountOf(context).user.id;
      const chat = joinByInvite(deps, context.params.token!, userId);
      return json(doriSummarySchema, summaryView(deps, chat, userId));
    }),
  ];
}
