import type { Attachment, DoriSummary, Message, SearchResponse } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { describe, expect, it } from "vitest";
import { ME, PEER, msg, summary } from "@/cache/cache-fixture";
import type { DoriFilter } from "@/stores/ui";
import { filterChats } from "./filter";
import { findIgnoringCase, snippet } from "./snippet";
import { previewText } from "./preview-text";
import { mergeHits } from "./search-hits";

const file = (kind: string): Attachment => ({ ...(fixtures.message.attachments[0] as Attachment), kind } as Attachment);
const bare = (over: Partial<Message>) => msg(1, { attachments: [], ...over });

describe("previewText", () => {
  it.each<{ name: string; message: Message | null; text: string }>([
    { name: "no message", message: null, text: "Нет сообщений" },
    { name: "a deleted one, even own", message: bare({ senderId: ME, deletedAt: "2024-05-01T10:00:00Z" }), text: "Сообщение удалено" },
    { name: "a foreign text", message: bare({ body: "Привет" }), text: "Привет" },
    { name: "an own text", message: bare({ senderId: ME, body: "Привет" }), text: "Вы: Привет" },
    { name: "a text without a body", message: bare({ body: null }), text: "" },
    { name: "own media with a photo", message: bare({ senderId: ME, kind: "media", body: "подпись", attachments: [file("image")] }), text: "Вы: Фото" },
    { name: "media of a voice note", message: bare({ kind: "media", attachments: [file("voice"), file("image")] }), text: "Голосовое сообщение" },
    { name: "media of an unknown kind", message: bare({ kind: "media", attachments: [file("hologram")] }), text: "Файл" },
    { name: "media without files keeps its body", message: bare({ kind: "media", body: "текст" }), text: "текст" },
    { name: "an opened encrypted text", message: bare({ kind: "encrypted", body: "тайна", senderId: ME }), text: "Вы: тайна" },
    { name: "an encrypted video note", message: bare({ kind: "encrypted", body: "", attachments: [file("video_note")] }), text: "Видеосообщение" },
    { name: "an encrypted one that did not open", message: bare({ kind: "encrypted", body: null }), text: "Зашифрованное сообщение" },
    {
      name: "a system message names everyone a member",
      message: bare({ kind: "system", senderId: ME, body: JSON.stringify({ action: "member_removed", userId: PEER }) }),
      text: "Участник удалил(а) Участник",
    },
    { name: "a system message that does not parse", message: bare({ kind: "system", body: "{" }), text: "Служебное сообщение" },
  ])("$name: «$text»", ({ message, text }) => {
    expect(previewText(message, ME)).toBe(text);
  });

  it("has no own prefix while the account is unknown", () => {
    expect(previewText(bare({ senderId: ME, body: "Привет" }), undefined)).toBe("Привет");
  });
});

describe("filterChats", () => {
  const peer = (username: string | null) => ({ ...fixtures.publicUser, username });
  const chats: DoriSummary[] = [
    summary({ id: "d-frag", type: "direct", title: "Фёдор", peer: peer("fragment") }),
    summary({ id: "g-frag", type: "group", title: "frag", peer: null }),
    summary({ id: "c-news", type: "channel", title: "Новости", username: "frag_news", peer: null }),
    summary({ id: "d-nobody", type: "direct", title: "Без имени", peer: peer(null) }),
    summary({ id: "g-old", type: "group", title: "Старая группа", archivedAt: "2024-05-01T10:00:00Z", peer: null }),
  ];
  const ids = (filter: DoriFilter, search: string) => filterChats(chats, filter, search).map((c) => c.id);

  it.each<{ filter: DoriFilter; search: string; found: string[] }>([
    { filter: "all", search: "", found: ["d-frag", "g-frag", "c-news", "d-nobody"] },
    { filter: "direct", search: "", found: ["d-frag", "d-nobody"] },
    { filter: "group", search: "", found: ["g-frag"] },
    { filter: "channel", search: "", found: ["c-news"] },
    { filter: "archived", search: "", found: ["g-old"] },
    // The at sign searches user names only: a title holding the fragment does not match it.
    { filter: "all", search: "@frag", found: ["d-frag"] },
    { filter: "all", search: "frag", found: ["d-frag", "g-frag"] },
    { filter: "all", search: "  FRAG ", found: ["d-frag", "g-frag"] },
    { filter: "all", search: "фёд", found: ["d-frag"] },
    { filter: "group", search: "frag", found: ["g-frag"] },
    { filter: "all", search: "старая", found: [] },
    { filter: "archived", search: "старая", found: ["g-old"] },
    { filter: "all", search: "@", found: ["d-frag"] },
    { filter: "channel", search: "frag_news", found: [] },
  ])("$filter with «$search» keeps $found", ({ filter, search, found }) => {
    expect(ids(filter, search)).toEqual(found);
  });
});

describe("mergeHits", () => {
  const hit = (id: string, doriId: string, createdAt: string, body: string | null = "сервер") => ({
    message: msg(1, { id, doriId, createdAt, body }),
    doriTitle: `с сервера ${doriId}`,
  });
  const local = (id: string, doriId: string, createdAt: string) => ({ id, doriId, body: "локально", createdAt });
  const chats = [
    { id: "a", title: "Чат А" },
    { id: "b", title: "Чат Б" },
  ];

  it("keeps one hit per message, the local one, with the list's title, newest first", () => {
    const server: SearchResponse["messages"] = [
      hit("m1", "a", "2024-05-01T10:00:00Z"),
      hit("m2", "b", "2024-05-01T11:00:00Z", null),
    ];
    const merged = mergeHits(server, [local("m1", "a", "2024-05-01T10:00:00Z"), local("m3", "gone", "2024-05-02T00:00:00Z")], chats);
    expect(merged).toEqual([
      { id: "m2", doriId: "b", doriTitle: "с сервера b", body: "", createdAt: "2024-05-01T11:00:00Z", encrypted: false },
      { id: "m1", doriId: "a", doriTitle: "Чат А", body: "локально", createdAt: "2024-05-01T10:00:00Z", encrypted: true },
    ]);
  });

  it("orders times of one second by their instant, fraction or not", () => {
    const merged = mergeHits(
      [hit("whole", "a", "2024-05-01T10:00:00Z"), hit("later", "a", "2024-05-01T10:00:00.5Z")],
      [local("earlier", "b", "2024-05-01T09:59:59.900Z")],
      chats,
    );
    expect(merged.map((h) => h.id)).toEqual(["later", "whole", "earlier"]);
  });

  it("keeps the given order for hits of the same instant", () => {
    const merged = mergeHits([hit("x", "a", "2024-05-01T10:00:00Z"), hit("y", "a", "2024-05-01T10:00:00.000Z")], [], chats);
    expect(merged.map((h) => h.id)).toEqual(["x", "y"]);
  });
});

describe("snippet", () => {
  const long = `${"а".repeat(40)}Встреча завтра`;
  it.each<{ name: string; body: string; query: string; text: string; marked: string | null }>([
    { name: "a hit near the start", body: "Где встреча?", query: "ВСТРЕЧА", text: "Где встреча?", marked: "встреча" },
    { name: "a hit further in is cut to 32 before it", body: long, query: "встреча", text: `…${"а".repeat(32)}Встреча завтра`, marked: "Встреча" },
    { name: "a hit exactly 32 in is not cut", body: `${"б".repeat(32)}цель`, query: "цель", text: `${"б".repeat(32)}цель`, marked: "цель" },
    { name: "no hit shows the body", body: "Ничего общего", query: "встреча", text: "Ничего общего", marked: null },
    { name: "an at sign is searched as typed", body: "пиши @frag_bot", query: "@frag", text: "пиши @frag_bot", marked: "@frag" },
    { name: "a query of characters that lower to more", body: "xİstanbul", query: "i̇stanbul", text: "xİstanbul", marked: null },
    { name: "a capital İ in the query", body: "В İzmir", query: "İzmir", text: "В İzmir", marked: "İzmir" },
    { name: "regular expression characters are plain text", body: "цена (a+b)*", query: "(a+b)*", text: "цена (a+b)*", marked: "(a+b)*" },
  ])("$name", ({ body, query, text, marked }) => {
    const result = snippet(body, query);
    expect(result.text).toBe(text);
    expect(result.mark && result.text.slice(result.mark.start, result.mark.start + result.mark.length)).toBe(marked);
  });

  it("finds nothing for an empty query or one longer than the text", () => {
    expect(findIgnoringCase("abc", "")).toBe(-1);
    expect(findIgnoringCase("ab", "abc")).toBe(-1);
    expect(findIgnoringCase("xAbC", "abc")).toBe(1);
  });
});
