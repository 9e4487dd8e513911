// The schemes a link may open with, the same on the desktop (the shell's opener scope) and in
// the browser: a javascript: or data: address from a message or a server answer must never run
// inside the page.
const ALLOWED = new Set(["http:", "https:", "mailto:", "tel:"]);

/** The absolute URL to open, or an error naming the refused scheme. */
export function checkOpenableUrl(url: string, base?: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url, base);
  } catch {
    throw new Error(`cannot open an invalid URL: ${url}`);
  }
  if (!ALLOWED.has(parsed.protocol)) {
    throw new Error(`cannot open a URL with the scheme ${parsed.protocol}`);
  }
  return parsed.href;
}
