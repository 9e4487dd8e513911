import { DEEP_LINK_SCHEME } from "@vexo/shared/constants";
import type { DoriPreviewRef } from "@/stores/ui";

/** A public link name: 5 to 32 characters, a letter first, a letter or digit last. */
export const LINK_NAME = /^[A-Za-z][A-Za-z0-9_]{3,30}[A-Za-z0-9]$/;
const INVITE_TOKEN = /^[A-Za-z0-9_-]{8,32}$/;

/** The path a link names a chat by, or null for a scheme that never names one. */
function chatPath(url: URL): string | null {
  if (url.protocol === `${DEEP_LINK_SCHEME}:`) return `/${url.host}${url.pathname}`;
  if (url.protocol === "https:" || url.protocol === "http:") {
    // Any server's link is recognised, and the web build serves the page under /app.
    return url.pathname.startsWith("/app/") ? url.pathname.slice("/app".length) : url.pathname;
  }
  return null;
}

/** The chat a link points to: a public channel (…/c/<name>) or an invitation (…/join/<token>). */
export function parseDoriLink(text: string): DoriPreviewRef | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const path = chatPath(url);
  if (path === null) return null;
  const [, kind, value] = path.split("/");
  if (value === undefined) return null;
  if (kind === "c" && LINK_NAME.test(value)) return { kind: "username", value };
  if (kind === "join" && INVITE_TOKEN.test(value)) return { kind: "invite", value };
  return null;
}

/** A link name a channel may take: the pattern, and no "__" anywhere. */
export function isLinkName(name: string): boolean {
  return LINK_NAME.test(name) && !name.includes("__");
}

/**
 * The product's public web address, without a scheme, that the new-channel form writes in front
 * of the link name it asks for.
 */
export const PUBLIC_WEB_HOST = "vexo.chat";

/** A public channel's shareable link on the server the app talks to (`API_URL`). */
export function publicDoriLink(serverUrl: string, linkName: string): string {
  return `${serverUrl.replace(/\/+$/, "")}/c/${linkName}`;
}

/** A link as shown: without a leading "http://" or "https://". */
export function linkWithoutScheme(link: string): string {
  return link.replace(/^https?:\/\//i, "");
}

export interface TextPart {
  type: "text" | "link";
  value: string;
}

// Trailing punctuation stays outside: "(see https://x.ru/a)." links https://x.ru/a.
const WEB_LINK = /\bhttps?:\/\/[^\s<>"']+[^\s<>"'.,;:!?)\]}]/gi;

/** The text cut into plain runs and web links, in order; joined they give the text back. */
export function linkify(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let at = 0;
  for (const match of text.matchAll(WEB_LINK)) {
    if (match.index > at) parts.push({ type: "text", value: text.slice(at, match.index) });
    parts.push({ type: "link", value: match[0] });
    at = match.index + match[0].length;
  }
  if (at < text.length) parts.push({ type: "text", value: text.slice(at) });
  return parts;
}
