import { describe, expect, it } from "vitest";
import { PUBLIC_WEB_HOST, isLinkName, linkWithoutScheme, linkify, parseDoriLink, publicDoriLink } from "./links";

describe("parseDoriLink", () => {
  it.each([
    ["a channel on any https server, under /app", "https://chat.example.org/app/c/news_room", { kind: "username", value: "news_room" }],
    ["a channel without /app", "https://example.com/c/news_room", { kind: "username", value: "news_room" }],
    ["plain http", "http://127.0.0.1:3000/c/News1", { kind: "username", value: "News1" }],
    ["the app scheme", "zurodere://c/name_x", { kind: "username", value: "name_x" }],
    ["the app scheme, invitation", "zurodere://join/AbCd-123_", { kind: "invite", value: "AbCd-123_" }],
    ["the app scheme without slashes", "zurodere:join/AbCd-123_", { kind: "invite", value: "AbCd-123_" }],
    ["an invitation on the web", "https://example.com/app/join/abcdefgh", { kind: "invite", value: "abcdefgh" }],
    ["query, fragment and further pieces ignored", "https://x.ru/c/news_room/42?x=1#top", { kind: "username", value: "news_room" }],
    ["a double underscore", "https://x.ru/c/a__b1", { kind: "username", value: "a__b1" }],
    ["the shortest name (5)", "https://x.ru/c/abcde", { kind: "username", value: "abcde" }],
    ["the longest name (32)", `https://x.ru/c/a${"b".repeat(31)}`, { kind: "username", value: `a${"b".repeat(31)}` }],
    ["the longest token (32)", `https://x.ru/join/${"t".repeat(32)}`, { kind: "invite", value: "t".repeat(32) }],
    ["letter case kept", "zurodere://c/NewsRoom", { kind: "username", value: "NewsRoom" }],
  ])("accepts %s", (_case, link, ref) => expect(parseDoriLink(link)).toEqual(ref));

  it.each([
    ["a name starting with a digit", "https://x.ru/c/1abc"],
    ["a name ending with an underscore", "https://x.ru/c/abcd_"],
    ["a name of four characters", "https://x.ru/c/abcd"],
    ["a name of 33 characters", `https://x.ru/c/a${"b".repeat(32)}`],
    ["a name with a dash", "https://x.ru/c/ab-cd"],
    ["a name with a non-ASCII letter", "https://x.ru/c/канал"],
    ["a short token", "https://x.ru/join/short"],
    ["a token of 33 characters", `https://x.ru/join/${"t".repeat(33)}`],
    ["a token with a dot", "https://x.ru/join/abcd.efgh"],
    ["another kind", "https://x.ru/u/news_room"],
    ["no value", "https://x.ru/c/"],
    ["a bare /app", "https://x.ru/app"],
    ["/app glued to the next word", "https://x.ru/apps/c/news_room"],
    ["an upper-case kind", "https://x.ru/C/news_room"],
    ["another scheme", "ftp://x.ru/c/news_room"],
    ["the old scheme", "vexochat://c/news_room"],
    ["text that is no URL", "news_room"],
    ["an empty text", ""],
  ])("refuses %s", (_case, link) => expect(parseDoriLink(link)).toBeNull());
});

describe("linkify", () => {
  const text = (value: string) => ({ type: "text", value });
  const link = (value: string) => ({ type: "link", value });

  it.each([
    ["a link followed by ).", "see (https://x.ru/a).", [text("see ("), link("https://x.ru/a"), text(").")]],
    ["see https://x.ru/a).", "see https://x.ru/a).", [text("see "), link("https://x.ru/a"), text(").")]],
    ["only a link", "https://x.ru", [link("https://x.ru")]],
    ["two links", "http://a.ru и https://b.ru/x?y=1#z", [link("http://a.ru"), text(" и "), link("https://b.ru/x?y=1#z")]],
    ["trailing punctuation", "https://x.ru/a,;:!?]}", [link("https://x.ru/a"), text(",;:!?]}")]],
    ["punctuation inside kept", "https://x.ru/a.b,c", [link("https://x.ru/a.b,c")]],
    ["upper-case scheme", "HTTPS://X.RU/A", [link("HTTPS://X.RU/A")]],
    ["stops at quotes and angle brackets", `"https://x.ru/a"<b>`, [text('"'), link("https://x.ru/a"), text('"<b>')]],
    ["stops at white space", "https://x.ru/a\nдальше", [link("https://x.ru/a"), text("\nдальше")]],
    ["no word boundary before", "xhttps://x.ru", [text("xhttps://x.ru")]],
    ["a bare scheme", "https://", [text("https://")]],
    ["one character after the scheme", "https://x", [text("https://x")]],
    ["another scheme", "ftp://x.ru", [text("ftp://x.ru")]],
    ["the app scheme stays text", "zurodere://c/news_room", [text("zurodere://c/news_room")]],
    ["no links", "привет", [text("привет")]],
    ["an empty text", "", []],
  ])("%s", (_case, input, parts) => {
    const result = linkify(input);
    expect(result).toEqual(parts);
    expect(result.map((p) => p.value).join("")).toBe(input);
  });
});

describe("channel links", () => {
  it.each([
    ["abcde", true],
    ["abcd", false],
    ["ab__cd", false],
    ["a_b_c_d", true],
    ["1abcd", false],
    ["abcd_", false],
    [`a${"b".repeat(31)}`, true],
    [`a${"b".repeat(32)}`, false],
  ])("%s is a link name: %s", (name, ok) => expect(isLinkName(name)).toBe(ok));

  it.each([
    ["https://api.vexo.example", "https://api.vexo.example/c/news_room"],
    ["http://127.0.0.1:3000/", "http://127.0.0.1:3000/c/news_room"],
  ])("builds a public link on the server %s", (server, link) => {
    expect(publicDoriLink(server, "news_room")).toBe(link);
    expect(parseDoriLink(link)).toEqual({ kind: "username", value: "news_room" });
  });

  it("shows a link without its scheme", () => {
    expect(linkWithoutScheme(`https://${PUBLIC_WEB_HOST}/c/news_room`)).toBe("vexo.chat/c/news_room");
    expect(linkWithoutScheme("http://127.0.0.1:3000/join/abcdefgh")).toBe("127.0.0.1:3000/join/abcdefgh");
    expect(linkWithoutScheme("zurodere://c/news_room")).toBe("zurodere://c/news_room");
  });
});
