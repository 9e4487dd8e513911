import { z } from "zod";
import { timeSchema, uuidSchema } from "./common";
import { linkedProviderSchema } from "./enums";

/** Another user, as everyone sees them. */
export const publicUserSchema = z.object({
  id: uuidSchema,
  username: z.string().nullable(),
  displayName: z.string(),
  avatarUrl: z.string().nullable(),
  bio: z.string().nullable(),
  lastSeenAt: timeSchema.nullable(),
  deleted: z.boolean(),
});
export type PublicUser = z.infer<typeof publicUserSchema>;

/** The signed-in account. */
export const meSchema = z.object({
  id: uuidSchema,
  /** E.164 form. */
  phone: z.string(),
  username: z.string().nullable(),
  displayName: z.string(),
  avatarUrl: z.string().nullable(),
  bio: z.string().nullable(),
  email: z.string().nullable(),
  emailVerified: z.boolean(),
  linkedProviders: z.array(linkedProviderSchema),
  twoFactorEnabled: z.boolean(),
  hideLastSeen: z.boolean(),
  createdAt: timeSchema,
});
export type Me = z.infer<typeof meSchema>;

export const usernameAvailableResponseSchema = z.object({ available: z.boolean() });
export type UsernameAvailableResponse = z.infer<typeof usernameAvailableResponseSchema>;

export const userSearchResponseSchema = z.object({ users: z.array(publicUserSchema) });
export type UserSearchResponse = z.infer<typeof userSearchResponseSchema>;
