import type { ScreenShareOptions } from "@/stores/call";

export const SCREEN_SHARE_KEY = "vexo.screenShare";

/** The last share's choice; anything unreadable falls back to 1080p at 30 fps with sound. */
export function readScreenShareChoice(): ScreenShareOptions {
  let stored: unknown = null;
  try {
    stored = JSON.parse(localStorage.getItem(SCREEN_SHARE_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const record = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const quality = record.quality === "720p" || record.quality === "1440p" || record.quality === "2160p" ? record.quality : "1080p";
  return { quality, fps: record.fps === 60 ? 60 : 30, audio: record.audio !== false };
}

export function writeScreenShareChoice(choice: ScreenShareOptions): void {
  try {
    localStorage.setItem(SCREEN_SHARE_KEY, JSON.stringify(choice));
  } catch {
    // Remembering the choice is a convenience; the share goes ahead without it.
  }
}
