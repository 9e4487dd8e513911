import { z } from "zod";

export const messageKindSchema = z.enum(["text", "media", "system", "encrypted"]);
export type MessageKind = z.infer<typeof messageKindSchema>;

export const attachmentKindSchema = z.enum(["file", "image", "video", "voice", "video_note"]);
export type AttachmentKind = z.infer<typeof attachmentKindSchema>;

/** A media-history tab; `media` covers photos and videos together. */
export const mediaTabSchema = z.enum(["media", "file", "voice", "video_note"]);
export type MediaTab = z.infer<typeof mediaTabSchema>;

export const doriTypeSchema = z.enum(["direct", "group", "channel"]);
export type DoriType = z.infer<typeof doriTypeSchema>;

export const memberRoleSchema = z.enum(["owner", "admin", "member"]);
export type MemberRole = z.infer<typeof memberRoleSchema>;

export const callKindSchema = z.enum(["audio", "video"]);
export type CallKind = z.infer<typeof callKindSchema>;

/** The channel a client asks a sign-in code to go by. */
export const otpChannelSchema = z.enum(["auto", "telegram", "sms"]);
export type OtpChannel = z.infer<typeof otpChannelSchema>;

/** The channel the code actually went by; `console` means a development server logged it. */
export const otpDeliveryChannelSchema = z.enum(["telegram", "sms", "console"]);
export type OtpDeliveryChannel = z.infer<typeof otpDeliveryChannelSchema>;

export const oauthPlatformSchema = z.enum(["desktop", "android", "web"]);
export type OauthPlatform = z.infer<typeof oauthPlatformSchema>;

export const downloadPlatformSchema = z.enum(["macos-arm64", "macos-x64", "windows", "android"]);
export type DownloadPlatform = z.infer<typeof downloadPlatformSchema>;

export const announcementLevelSchema = z.enum(["info", "warning", "success"]);
export type AnnouncementLevel = z.infer<typeof announcementLevelSchema>;

export const linkedProviderSchema = z.enum(["google"]);
export type LinkedProvider = z.infer<typeof linkedProviderSchema>;
