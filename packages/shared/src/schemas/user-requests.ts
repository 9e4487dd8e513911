import { z } from "zod";
import { BIO_MAX_LENGTH } from "../constants";
import { cutText, urlText } from "./common";
import { AVATAR_URL_MAX_LENGTH, displayNameSchema, requireOneOf, usernameSchema } from "./fields";

const updateProfileFields = z.object({
  username: usernameSchema.optional(),
  displayName: displayNameSchema.optional(),
  /** null clears the bio. */
  bio: cutText().max(BIO_MAX_LENGTH).nullable().optional(),
  avatarUrl: urlText({ max: AVATAR_URL_MAX_LENGTH }).nullable().optional(),
  hideLastSeen: z.boolean().optional(),
});
export const updateProfileBodySchema = updateProfileFields.superRefine(
  requireOneOf(updateProfileFields.keyof().options),
);
export type UpdateProfileBody = z.infer<typeof updateProfileBodySchema>;

export const usernameAvailableQuerySchema = z.object({ username: usernameSchema });
export type UsernameAvailableQuery = z.infer<typeof usernameAvailableQuerySchema>;

export const deleteAccountBodySchema = z.object({ confirm: z.literal("DELETE") });
export type DeleteAccountBody = z.infer<typeof deleteAccountBodySchema>;
