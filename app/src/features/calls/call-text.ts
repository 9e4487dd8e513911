import type { ActiveCall, CallParticipant, ScreenQuality, ScreenShareOptions } from "@/stores/call";

// The texts of the call screens, as pure functions of the store.

const pad = (value: number) => String(value).padStart(2, "0");

/** A duration as m:ss, or h:mm:ss once there are hours; negative spans read as zero. */
export function formatCallClock(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${hours}:${pad(minutes)}:${pad(rest)}` : `${minutes}:${pad(rest)}`;
}

export function callStatus(active: Pick<ActiveCall, "phase" | "connectedAt">, now: number): string {
  switch (active.phase) {
    case "connecting":
      return "Соединение…";
    case "reconnecting":
      return "Переподключение…";
    case "ringing":
      return "Вызов…";
    case "connected":
      return active.connectedAt === null ? "На связи" : formatCallClock((now - active.connectedAt) / 1000);
  }
}

/** "Вы" for this device, else the member's display name, else the media server's name. */
export function participantName(participant: CallParticipant, memberName: (userId: string) => string | undefined): string {
  if (participant.isLocal) return "Вы";
  return memberName(participant.userId) || participant.name;
}

/** The quality as the share line writes it: only 1440p has a name of its own. */
export function shareQualityLabel(quality: ScreenQuality): string {
  return quality === "1440p" ? "2K" : quality;
}

export function shareLine(screen: ScreenShareOptions): string {
  return `Вы показываете экран · ${shareQualityLabel(screen.quality)}, ${screen.fps} к/с${screen.audio ? ", со звуком" : ""}`;
}

const BADGES: Record<ScreenQuality, string> = { "2160p": "4K", "1440p": "2K", "1080p": "Full HD", "720p": "HD" };

/** The mini player's badge: what this device sends, or that a share is being watched. */
export function qualityBadge(active: Pick<ActiveCall, "screen" | "cameraOn" | "participants">): string {
  if (active.screen) return BADGES[active.screen.quality];
  if (active.participants.some((p) => !p.isLocal && p.screen)) return "Экран";
  return active.cameraOn ? "HD" : "HiFi";
}
