import { z } from "zod";
import { integerSchema, timeSchema, uuidSchema } from "./common";
import { doriTypeSchema, memberRoleSchema } from "./enums";
import { messageSchema } from "./messages";
import { publicUserSchema } from "./users";

/** One entry of the chat list, as the signed-in account sees it. */
export const doriSummarySchema = z.object({
  id: uuidSchema,
  type: doriTypeSchema,
  title: z.string(),
  avatarUrl: z.string().nullable(),
  isE2ee: z.boolean(),
  /** The other user of a direct chat. */
  peer: publicUserSchema.nullable(),
  memberCount: integerSchema,
  role: memberRoleSchema,
  pinnedAt: timeSchema.nullable(),
  archivedAt: timeSchema.nullable(),
  mutedUntil: timeSchema.nullable(),
  markedUnread: z.boolean(),
  /** A channel's public link name. */
  username: z.string().nullable(),
  isPublic: z.boolean(),
  lastMessage: messageSchema.nullable(),
  lastMessageAt: timeSchema.nullable(),
  unreadCount: integerSchema,
  lastReadId: uuidSchema.nullable(),
  createdAt: timeSchema,
});
export type DoriSummary = z.infer<typeof doriSummarySchema>;

export const doriMemberSchema = z.object({
  user: publicUserSchema,
  role: memberRoleSchema,
  joinedAt: timeSchema,
});
export type DoriMember = z.infer<typeof doriMemberSchema>;

export const doriDetailsSchema = doriSummarySchema.extend({
  description: z.string().nullable(),
  /** A channel lists only its admins to subscribers. */
  members: z.array(doriMemberSchema),
  /** Given to owners and admins only. */
  inviteLink: z.string().nullable(),
  signMessages: z.boolean(),
  reactionsEnabled: z.boolean(),
});
export type DoriDetails = z.infer<typeof doriDetailsSchema>;

/** What a non-member sees before joining. */
export const doriPreviewSchema = z.object({
  id: uuidSchema,
  type: doriTypeSchema,
  title: z.string(),
  description: z.string().nullable(),
  avatarUrl: z.string().nullable(),
  username: z.string().nullable(),
  isPublic: z.boolean(),
  memberCount: integerSchema,
  isMember: z.boolean(),
  posts: z.array(messageSchema),
});
export type DoriPreview = z.infer<typeof doriPreviewSchema>;

export const receiptSchema = z.object({
  userId: uuidSchema,
  lastDeliveredId: uuidSchema.nullable(),
  lastReadId: uuidSchema.nullable(),
});
export type Receipt = z.infer<typeof receiptSchema>;

export const presenceSchema = z.object({
  userId: uuidSchema,
  online: z.boolean(),
  lastSeenAt: timeSchema.nullable(),
});
export type Presence = z.infer<typeof presenceSchema>;

export const doriListResponseSchema = z.object({ chats: z.array(doriSummarySchema) });
export type DoriListResponse = z.infer<typeof doriListResponseSchema>;

export const receiptsResponseSchema = z.object({ receipts: z.array(receiptSchema) });
export type ReceiptsResponse = z.infer<typeof receiptsResponseSchema>;

export const presenceResponseSchema = z.object({ presence: z.array(presenceSchema) });
export type PresenceResponse = z.infer<typeof presenceResponseSchema>;

export const channelSearchResponseSchema = z.object({ channels: z.array(doriPreviewSchema) });
export type ChannelSearchResponse = z.infer<typeof channelSearchResponseSchema>;

export const inviteLinkResponseSchema = z.object({ inviteLink: z.string() });
export type InviteLinkResponse = z.infer<typeof inviteLinkResponseSchema>;
