import { z } from "zod";
import { announcementLevelSchema } from "./enums";

export const ANNOUNCEMENT_TEXT_MAX_LENGTH = 500;

export const announcementSchema = z.object({
  id: z.string(),
  text: z.string().max(ANNOUNCEMENT_TEXT_MAX_LENGTH),
  level: announcementLevelSchema,
  link: z.string().max(ANNOUNCEMENT_TEXT_MAX_LENGTH).nullable(),
});
export type Announcement = z.infer<typeof announcementSchema>;

/** Exactly these four keys: a missing or an extra one makes the whole config unreadable. */
export const downloadsSchema = z
  .object({
    "macos-arm64": z.string(),
    "macos-x64": z.string(),
    windows: z.string(),
    android: z.string(),
  })
  .strict();
export type Downloads = z.infer<typeof downloadsSchema>;

export const appConfigSchema = z.object({
  latestVersion: z.string().nullable(),
  /** Clients older than this must update before they go on. */
  minVersion: z.string().nullable(),
  releaseNotes: z.string().nullable(),
  announcement: announcementSchema.nullable(),
  registrationOpen: z.boolean(),
  downloads: downloadsSchema,
});
export type AppConfig = z.infer<typeof appConfigSchema>;

export const visitBodySchema = z.object({
  page: z.enum(["site", "app"]),
  ref: z.string().max(512).optional(),
});
export type VisitBody = z.infer<typeof visitBodySchema>;
