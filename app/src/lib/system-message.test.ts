import { describe, expect, it } from "vitest";
import { describeSystemMessage, SYSTEM_MESSAGE_TEXT } from "./system-message";

const ANNA = "u-anna";
const names: Record<string, string> = { [ANNA]: "Анна", "u-boris": "Борис", "u-vera": "Вера" };
const nameOf = (id: string | null) => (id === null ? "Кто-то" : (names[id] ?? "Участник"));
const system = (body: unknown, senderId: string | null = ANNA) => ({
  senderId,
  body: typeof body === "string" || body === null ? body : JSON.stringify(body),
});

describe("describeSystemMessage", () => {
  it.each([
    ["group_created", { action: "group_created", title: "Друзья" }, "Анна создал(а) группу «Друзья»"],
    ["title_changed", { action: "title_changed", title: "Семья" }, "Анна переименовал(а) группу в «Семья»"],
    ["members_added", { action: "members_added", userIds: ["u-boris", "u-vera"] }, "Анна добавил(а) Борис, Вера"],
    ["members_added, an unknown user", { action: "members_added", userIds: ["u-boris", "u-x"] }, "Анна добавил(а) Борис, Участник"],
    ["member_left", { action: "member_left", userId: "u-boris" }, "Борис покинул(а) группу"],
    ["member_removed", { action: "member_removed", userId: "u-vera" }, "Анна удалил(а) Вера"],
    ["member_joined", { action: "member_joined", userId: "u-vera" }, "Вера присоединился(-ась) по ссылке"],
    ["channel_created", { action: "channel_created", title: "Новости" }, "Канал «Новости» создан"],
    ["a missed audio call", { action: "call", kind: "audio", durationSec: 0, missed: true }, "Пропущенный звонок"],
    ["a missed video call", { action: "call", kind: "video", durationSec: 0, missed: true }, "Пропущенный видеозвонок"],
    ["a video call of 65 s", { action: "call", kind: "video", durationSec: 65, missed: false }, "Видеозвонок · 1 мин 5 с"],
    ["an audio call of an hour", { action: "call", kind: "audio", durationSec: 3600, missed: false }, "Звонок · 1 ч 0 мин"],
    ["an empty title", { action: "group_created", title: "" }, "Анна создал(а) группу «»"],
  ])("%s", (_case, payload, text) => expect(describeSystemMessage(system(payload), nameOf)).toBe(text));

  it("names a system message without a sender through the caller's function", () => {
    expect(describeSystemMessage(system({ action: "group_created", title: "Друзья" }, null), nameOf)).toBe(
      "Кто-то создал(а) группу «Друзья»",
    );
  });

  it.each([
    ["a body that is no JSON", "{не json"],
    ["a null body (an empty payload)", null],
    ["a JSON number", "42"],
    ["a JSON null", "null"],
    ["a JSON array", "[1,2]"],
    ["a JSON text", '"group_created"'],
    ["no action", {}],
    ["an unknown action", { action: "pinned", title: "x" }],
    ["userIds that are no list", { action: "members_added", userIds: "u-boris" }],
    ["userIds missing", { action: "members_added" }],
    ["a title missing", { action: "group_created" }],
    ["a title that is no text", { action: "channel_created", title: 7 }],
    ["a call without its duration", { action: "call", kind: "audio", missed: false }],
    ["a call with a negative duration", { action: "call", kind: "audio", durationSec: -5, missed: false }],
    ["a call with a fractional duration", { action: "call", kind: "audio", durationSec: 1.5, missed: false }],
    ["a call whose missed is no boolean", { action: "call", kind: "audio", durationSec: 5, missed: "no" }],
  ])("reads %s as the general text, without throwing", (_case, body) => {
    expect(describeSystemMessage(system(body), nameOf)).toBe(SYSTEM_MESSAGE_TEXT);
  });

  it.each([
    ["member_left without userId", { action: "member_left" }, "Кто-то покинул(а) группу"],
    ["member_removed with a numeric userId", { action: "member_removed", userId: 5 }, "Анна удалил(а) Кто-то"],
    ["members_added with a non-text id", { action: "members_added", userIds: ["u-boris", 3] }, "Анна добавил(а) Борис, Кто-то"],
  ])("asks the naming function for no one when %s", (_case, payload, text) => {
    expect(describeSystemMessage(system(payload), nameOf)).toBe(text);
  });
});
