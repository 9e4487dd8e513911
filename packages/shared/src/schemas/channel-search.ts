import { z } from "zod";
import { cutText } from "./common";

/** The channel search of the chat list: the typed text, a leading `@` allowed. */
export const channelSearchQuerySchema = z.object({ q: cutText().min(1).max(64) });
export type ChannelSearchQuery = z.infer<typeof channelSearchQuerySchema>;
