import type { OpenPurpose } from "./types";

// The schemes a link may open with, the same on the desktop (the shell's opener scope) and in
// the browser: a javascript: or data: address from a message or a server answer must never run
// inside the page.
const ALLOWED = new Set(["http:", "https:", "mailto:", "tel:"]);

/** Loopback in the WHATWG host form: 127.0.0.0/8, [::1] and localhost. */
function loopback(hostname: string): boolean {
  return hostname === "localhost" || hostname === "[::1]" || /^127\.\d+\.\d+\.\d+$/.test(hostname);
}

/**
 * The absolute URL to open, or an error naming the refusal. A sign-in page the server hands over
 * is held to https, or http on this machine for a development server: anything else would let a
 * server have the system open any handler it likes.
 */
export function checkOpenableUrl(url: string, base?: string, purpose: OpenPurpose = "link"): string {
  let parsed: URL;
  try {
    parsed = new URL(url, base);
  } catch {
    throw new Error(`cannot open an invalid URL: ${url}`);
  }
  if (!ALLOWED.has(parsed.protocol)) {
    throw new Error(`cannot open a URL with the scheme ${parsed.protocol}`);
  }
  if (purpose === "sign-in" && parsed.protocol !== "https:" && !(parsed.protocol === "http:" && loopback(parsed.hostname))) {
    throw new Error(`cannot open a sign-in page at ${parsed.href}: it must be an https address`);
  }
  return parsed.href;
}
