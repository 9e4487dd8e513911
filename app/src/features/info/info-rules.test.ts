import type { DoriDetails, MemberRole } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { describe, expect, it } from "vitest";
import { memberActions, memberHeading, roleLabel } from "./member-rules";
import { safetyRows } from "./SafetyNumber";
import { formOf, linkInvalid, settingsDiff, type SettingsForm } from "./settings-diff";

const ME = "me";

describe("who may do what to a member", () => {
  it.each<[MemberRole, MemberRole, string, string[]]>([
    ["owner", "admin", "other", ["toggleAdmin", "transfer", "remove"]],
    ["owner", "member", "other", ["toggleAdmin", "transfer", "remove"]],
    ["owner", "owner", ME, []],
    ["admin", "member", "other", ["remove"]],
    ["admin", "admin", "other", []],
    ["admin", "owner", "other", []],
    ["admin", "admin", ME, []],
    ["member", "member", "other", []],
    ["member", "admin", "other", []],
    ["member", "owner", "other", []],
    ["member", "member", ME, []],
  ])("a %s acting on a %s (%s)", (mine, theirs, who, actions) => {
    expect(memberActions(mine, ME, { userId: who, role: theirs })).toEqual(actions);
  });

  it("labels roles and headings", () => {
    expect([roleLabel("owner"), roleLabel("admin"), roleLabel("member")]).toEqual(["владелец", "админ", null]);
    expect([memberHeading("group", false), memberHeading("channel", true), memberHeading("channel", false)]).toEqual([
      "Участники",
      "Подписчики",
      "Администраторы",
    ]);
  });
});

const base = fixtures.doriDetails as DoriDetails;
const group: DoriDetails = { ...base, type: "group", title: "Команда", description: "о нас", isPublic: false, username: null, signMessages: false, reactionsEnabled: true };
const channel: DoriDetails = { ...group, type: "channel", title: "Новости", isPublic: true, username: "news_room" };
const privateChannel: DoriDetails = { ...channel, isPublic: false, username: null };
const edit = (details: DoriDetails, change: Partial<SettingsForm>) => ({ ...formOf(details), ...change });

describe("the settings body holds only what changed", () => {
  it.each<[string, DoriDetails, Partial<SettingsForm>, object]>([
    ["nothing changed", channel, {}, {}],
    ["blanks around an unchanged title", group, { title: "  Команда  " }, {}],
    ["a new title, trimmed", group, { title: " Команда Б " }, { title: "Команда Б" }],
    ["an emptied description clears it", group, { description: "   " }, { description: null }],
    ["a new description, trimmed", group, { description: " новое " }, { description: "новое" }],
    ["reactions off", group, { reactionsEnabled: false }, { reactionsEnabled: false }],
    ["a group never sends channel fields", group, { isPublic: true, link: "grp_link", signMessages: true }, {}],
    ["public to private: only the visibility", channel, { isPublic: false }, { isPublic: false }],
    ["private to public: visibility and the link", privateChannel, { isPublic: true, link: "fresh_name" }, { isPublic: true, username: "fresh_name" }],
    ["a new link name", channel, { link: "other_name" }, { username: "other_name" }],
    ["signed posts", channel, { signMessages: true }, { signMessages: true }],
  ])("%s", (_, details, change, body) => {
    expect(settingsDiff(details, edit(details, change))).toEqual(body);
  });

  it.each<[string, DoriDetails, Partial<SettingsForm>, boolean]>([
    ["a double underscore", channel, { link: "ab__cd" }, true],
    ["an empty link of a public channel", channel, { link: "" }, true],
    ["four characters", channel, { link: "abcd" }, true],
    ["a valid name", channel, { link: "abcde" }, false],
    ["a private channel ignores the link", channel, { isPublic: false, link: "ab" }, false],
    ["a group ignores the link", group, { isPublic: true, link: "" }, false],
  ])("the link is refused for %s: %s", (_, details, change, wrong) => {
    expect(linkInvalid(details.type, edit(details, change))).toBe(wrong);
  });
});

it("shows the safety number three groups a row", () => {
  expect(safetyRows("12345 23456 34567 45678 56789 67890")).toEqual([
    ["12345", "23456", "34567"],
    ["45678", "56789", "67890"],
  ]);
});
