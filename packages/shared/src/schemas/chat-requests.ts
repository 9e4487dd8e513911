import { z } from "zod";
import { GROUP_MAX_MEMBERS, GROUP_TITLE_MAX_LENGTH, PRESENCE_IDS_MAX } from "../constants";
import { cutText, timeSchema, urlText, uuidSchema } from "./common";
import { memberRoleSchema } from "./enums";
import { AVATAR_URL_MAX_LENGTH, requireOneOf, usernameSchema } from "./fields";

export const DESCRIPTION_MAX_LENGTH = 512;

const titleSchema = cutText().min(1).max(GROUP_TITLE_MAX_LENGTH);
const descriptionSchema = cutText().max(DESCRIPTION_MAX_LENGTH);

export const createDoriBodySchema = z
  .discriminatedUnion("type", [
    z.object({ type: z.literal("direct"), userId: uuidSchema }),
    z.object({
      type: z.literal("group"),
      title: titleSchema,
      // The creator is the group's last seat.
      memberIds: z
        .array(uuidSchema)
        .max(GROUP_MAX_MEMBERS - 1)
        .default([]),
    }),
    z.object({
      type: z.literal("channel"),
      title: titleSchema,
      description: descriptionSchema.optional(),
      isPublic: z.boolean().default(false),
      username: usernameSchema.optional(),
    }),
  ])
  .superRefine((body, ctx) => {
    if (body.type === "channel" && body.isPublic && body.username === undefined) {
      ctx.addIssue({
        code: z.ZodIssueCode.custom,
        path: ["username"],
        message: "public_channel_needs_username",
      });
    }
  });
export type CreateDoriBody = z.infer<typeof createDoriBodySchema>;
export type CreateDoriBodyInput = z.input<typeof createDoriBodySchema>;

const updateDoriFields = z.object({
  title: titleSchema.optional(),
  description: descriptionSchema.nullable().optional(),
  avatarUrl: urlText({ max: AVATAR_URL_MAX_LENGTH }).nullable().optional(),
  /** null makes a channel private. */
  username: usernameSchema.nullable().optional(),
  isPublic: z.boolean().optional(),
  signMessages: z.boolean().optional(),
  reactionsEnabled: z.boolean().optional(),
});
export const updateDoriBodySchema = updateDoriFields.superRefine(
  requireOneOf(updateDoriFields.keyof().options),
);
export type UpdateDoriBody = z.infer<typeof updateDoriBodySchema>;

export const addMembersBodySchema = z.object({
  userIds: z.array(uuidSchema).min(1).max(GROUP_MAX_MEMBERS),
});
export type AddMembersBody = z.infer<typeof addMembersBodySchema>;

export const updateMemberBodySchema = z.object({ role: memberRoleSchema });
export type UpdateMemberBody = z.infer<typeof updateMemberBodySchema>;

const myDoriSettingsFields = z.object({
  pinned: z.boolean().optional(),
  archived: z.boolean().optional(),
  mutedUntil: timeSchema.nullable().optional(),
  markedUnread: z.boolean().optional(),
});
export const updateMyDoriSettingsBodySchema = myDoriSettingsFields.superRefine(
  requireOneOf(myDoriSettingsFields.keyof().options),
);
export type UpdateMyDoriSettingsBody = z.infer<typeof updateMyDoriSettingsBodySchema>;

export const userSearchQuerySchema = z.object({ q: cutText().min(1).max(64) });
export type UserSearchQuery = z.infer<typeof userSearchQuerySchema>;

/** `userIds` arrives as one text of comma-separated ids; empty pieces are dropped. */
export const presenceQuerySchema = z.object({
  userIds: z
    .string()
    .transform((text) => text.split(",").filter((piece) => piece !== ""))
    .pipe(z.array(uuidSchema).min(1).max(PRESENCE_IDS_MAX)),
});
export type PresenceQuery = z.infer<typeof presenceQuerySchema>;
export type PresenceQueryInput = z.input<typeof presenceQuerySchema>;
