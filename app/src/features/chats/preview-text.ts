import type { Message } from "@vexo/shared";
import { describeSystemMessage } from "@/lib/system-message";

/** What a chat row says instead of a message's text, by its first attachment's kind. */
export const KIND_LABEL: Readonly<Record<string, string>> = {
  image: "Фото",
  video: "Видео",
  voice: "Голосовое сообщение",
  video_note: "Видеосообщение",
  file: "Файл",
};

const FALLBACK_LABEL = "Файл";

function labelOf(message: Message): string | undefined {
  const first = message.attachments[0];
  if (first === undefined) return undefined;
  return KIND_LABEL[first.kind] ?? FALLBACK_LABEL;
}

/** The one-line preview of a chat's last message, as the chat list shows it. */
export function previewText(message: Message | null, myId: string | undefined): string {
  if (message === null) return "Нет сообщений";
  if (message.deletedAt !== null) return "Сообщение удалено";
  if (message.kind === "system") return describeSystemMessage(message, () => "Участник");
  const prefix = myId !== undefined && message.senderId === myId ? "Вы: " : "";
  const label = labelOf(message);
  if (message.kind === "encrypted") return prefix + (message.body || label || "Зашифрованное сообщение");
  if (message.kind === "media" && label !== undefined) return prefix + label;
  return prefix + (message.body ?? "");
}
