// Saves what the page drew in the desktop host as plain markup, for the static reference
// (static_page.cpp) to show without any script: the document's elements as they stand (their
// attributes, inline styles and the style elements the page added), the built style sheets it
// links, and every font or picture those sheets name, fetched from the host's own asset scheme
// so that they are the very bytes the page used. Scripts and preloads are left out.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { z } from "zod";
import type { Session } from "../../e2e/native/support/webdriver";

export interface Capture {
  /** The document, scripts left out. */
  html: string;
  /** The contents taken out of the elements `take` named, in document order. */
  taken: string[];
  /** The files it needs, by their path on the page's origin. */
  files: Map<string, Buffer>;
}

const answer = z.union([
  z.object({ html: z.string(), taken: z.array(z.string()), files: z.record(z.string(), z.string()) }),
  z.object({ error: z.string() }),
]);

// Works on a copy of the document; the live page is left alone.
const CAPTURE = `
const [take, done] = arguments;
(async () => {
  const root = document.documentElement.cloneNode(true);
  for (const node of root.querySelectorAll("script, link[rel='modulepreload'], link[rel='preload']")) node.remove();
  const taken = [];
  if (take) {
    for (const element of root.querySelectorAll(take)) {
      taken.push(element.innerHTML);
      element.replaceChildren();
    }
  }
  const files = {};
  const base64 = (buffer) => {
    const bytes = new Uint8Array(buffer);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fetchFile = async (address) => {
    const url = new URL(address, location.href);
    if (url.origin !== location.origin || url.pathname in files) return null;
    const response = await fetch(url);
    if (!response.ok) throw new Error("cannot fetch " + url.pathname + ": " + response.status);
    const bytes = await response.arrayBuffer();
    files[url.pathname] = base64(bytes);
    return { url, text: () => new TextDecoder().decode(bytes) };
  };
  const named = (css, from) => [...css.matchAll(/url\\(\\s*(['"]?)([^'")]+)\\1\\s*\\)/g)]
    .map((match) => match[2]).filter((address) => !address.startsWith("data:")).map((address) => new URL(address, from).href);
  for (const link of root.querySelectorAll("link[rel='stylesheet']")) {
    const sheet = await fetchFile(link.getAttribute("href"));
    if (sheet) for (const address of named(sheet.text(), sheet.url)) await fetchFile(address);
  }
  for (const style of root.querySelectorAll("style")) for (const address of named(style.textContent, location.href)) await fetchFile(address);
  for (const image of root.querySelectorAll("img[src]")) await fetchFile(image.getAttribute("src"));
  return { html: "<!doctype html>\\n" + root.outerHTML, taken, files };
})().then(done, (error) => done({ error: String(error) }));
`;

/**
 * The host page's document as it stands now. The elements matching the selector `take` are saved
 * empty and their contents handed back apart, for the reference to put in while it is measured.
 */
export async function captureDocument(session: Session, take = ""): Promise<Capture> {
  const value = answer.parse(await session.executeAsync(CAPTURE, [take]));
  if ("error" in value) throw new Error(`the document could not be captured: ${value.error}`);
  const files = new Map<string, Buffer>();
  for (const [path, data] of Object.entries(value.files)) files.set(path, Buffer.from(data, "base64"));
  return { html: value.html, taken: value.taken, files };
}

/** Writes the capture into `folder` (the document as index.html) with any further files. */
export function writeCapture(folder: string, capture: Capture, extra: Record<string, string> = {}): void {
  const write = (path: string, data: string | Buffer) => {
    const file = join(folder, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, data);
  };
  write("index.html", capture.html);
  for (const [path, data] of capture.files) write(path, data);
  for (const [path, data] of Object.entries(extra)) write(path, data);
}
