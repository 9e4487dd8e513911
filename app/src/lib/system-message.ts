import type { Message } from "@vexo/shared";
import { formatCallDuration } from "./format";

export const SYSTEM_MESSAGE_TEXT = "Служебное сообщение";

export type NameOf = (userId: string | null) => string;

type Payload = Record<string, unknown>;

function parse(body: string | null): Payload | null {
  if (body === null) return {};
  try {
    const value: unknown = JSON.parse(body);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Payload) : null;
  } catch {
    return null;
  }
}

const text = (value: unknown): string | null => (typeof value === "string" ? value : null);
const userIdOf = (value: unknown): string | null => (typeof value === "string" ? value : null);

function callText(payload: Payload): string | null {
  const what = payload.kind === "video" ? "видеозвонок" : "звонок";
  if (payload.missed === true) return `Пропущенный ${what}`;
  const seconds = payload.durationSec;
  if (payload.missed !== false || typeof seconds !== "number" || !Number.isInteger(seconds) || seconds < 0) return null;
  return `${what[0]!.toUpperCase()}${what.slice(1)} · ${formatCallDuration(seconds)}`;
}

function describe(payload: Payload, actor: () => string, nameOf: NameOf): string | null {
  const user = () => nameOf(userIdOf(payload.userId));
  const title = text(payload.title);
  switch (payload.action) {
    case "group_created":
      return title === null ? null : `${actor()} создал(а) группу «${title}»`;
    case "title_changed":
      return title === null ? null : `${actor()} переименовал(а) группу в «${title}»`;
    case "channel_created":
      return title === null ? null : `Канал «${title}» создан`;
    case "members_added": {
      const ids = payload.userIds;
      if (!Array.isArray(ids)) return null;
      return `${actor()} добавил(а) ${ids.map((id) => nameOf(userIdOf(id))).join(", ")}`;
    }
    case "member_left":
      return `${user()} покинул(а) группу`;
    case "member_removed":
      return `${actor()} удалил(а) ${user()}`;
    case "member_joined":
      return `${user()} присоединился(-ась) по ссылке`;
    case "call":
      return callText(payload);
    default:
      return null;
  }
}

/**
 * The one-line text of a system message. It never throws: a body that is no JSON object, an
 * unknown action or a payload missing what its action needs all read "Служебное сообщение".
 */
export function describeSystemMessage(message: Pick<Message, "body" | "senderId">, nameOf: NameOf): string {
  const payload = parse(message.body);
  if (payload === null) return SYSTEM_MESSAGE_TEXT;
  return describe(payload, () => nameOf(message.senderId), nameOf) ?? SYSTEM_MESSAGE_TEXT;
}
