import type { DoriDetails, DoriSummary, MemberRole, Message } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { describe, expect, it } from "vitest";
import { ME, PEER, msg, summary } from "@/cache/cache-fixture";
import { bubbleState, menuEntries, type BubbleProps, type BubbleReader, type DeliveryState } from "./bubble-model";
import { forwardLabel } from "./forward-label";
import { jumpStep, JUMP_AUTO_LOADS } from "./jump";
import { nameOf } from "./names";
import { bubbleData, rowContext } from "./row-props";
import type { Row, RowFlags } from "./rows";
import { stateLine } from "./state-line";

const ALONE: RowFlags = { startsDay: false, sameAsOlder: false, sameAsNewer: false };
const member = (id: string, displayName: string, role: MemberRole = "member") => ({
  user: { ...fixtures.publicUser, id, displayName },
  role,
  joinedAt: "2024-01-01T00:00:00Z",
});

function chat(type: DoriSummary["type"], role: MemberRole, over: Partial<DoriDetails> = {}) {
  const s = summary({ type, role, title: type === "channel" ? "Новости" : "Чат", peer: null });
  const details: DoriDetails = {
    ...(fixtures.doriDetails as DoriDetails),
    ...s,
    members: [member(ME, "Я"), member(PEER, "Пётр")],
    signMessages: false,
    reactionsEnabled: true,
    ...over,
  };
  return rowContext(s, details, ME, nameOf(details, { id: ME, displayName: "Я" }, s));
}

const rowOf = (senderId: string, over: Partial<Row> = {}): Row => {
  const message = msg(2, { senderId });
  return { key: message.id, message, outbox: false, ...(senderId === ME ? { status: "sent" as const } : {}), ...over };
};

describe("bubble properties by chat type, role and sender", () => {
  it.each([
    // type      role      sender  mine   delete edit       reply      status     slot   name
    ["direct", "member", "me", true, true, undefined, undefined, "sent", false, false],
    ["direct", "member", "peer", false, false, undefined, undefined, undefined, false, false],
    ["group", "member", "me", true, true, undefined, undefined, "sent", false, true],
    ["group", "member", "peer", false, false, undefined, undefined, undefined, true, true],
    ["group", "admin", "peer", false, true, undefined, undefined, undefined, true, true],
    ["group", "owner", "peer", false, true, undefined, undefined, undefined, true, true],
    ["channel", "owner", "me", false, true, true, true, undefined, false, true],
    ["channel", "admin", "peer", false, true, true, true, undefined, false, true],
    ["channel", "member", "peer", false, false, false, false, undefined, false, true],
  ] as const)("%s, %s, from %s", (type, role, who, mine, canDelete, canEdit, canReply, status, avatarSlot, showName) => {
    const sender = who === "me" ? ME : PEER;
    const data = bubbleData(rowOf(sender), ALONE, chat(type, role));
    expect(data).toMatchObject({ mine, canDelete, avatarSlot, showName, showAvatar: avatarSlot, tail: true });
    expect([data.canEdit, data.canReply, data.status]).toEqual([canEdit, canReply, status]);
    expect(data.senderName).toBe(type === "channel" ? "Новости" : sender === ME ? "Я" : "Пётр");
    expect(data.signature).toBe(type === "channel" ? null : undefined);
  });

  it("signs channel posts with the author's name when the channel signs them", () => {
    const data = bubbleData(rowOf(ME), ALONE, chat("channel", "owner", { signMessages: true }));
    expect([data.mine, data.senderName, data.signature, data.status]).toEqual([false, "Новости", "Я", undefined]);
  });

  it.each(["pending", "failed"] as const)("gives a channel post still in the outbox as %s no state, so it keeps its menu", (status) => {
    const data = bubbleData(rowOf(ME, { outbox: true, status }), ALONE, chat("channel", "owner"));
    expect([data.mine, data.status, data.canDelete]).toEqual([false, undefined, true]);
  });

  it("hides the name inside a group and the avatar and tail before a newer message of the sender", () => {
    const middle = bubbleData(rowOf(PEER), { startsDay: false, sameAsOlder: true, sameAsNewer: true }, chat("group", "member"));
    expect([middle.showName, middle.showAvatar, middle.avatarSlot, middle.tail]).toEqual([false, false, true, false]);
  });

  it("names reply authors, the deleted and the unknown, and turns reactions off only by the details", () => {
    const ctx = chat("group", "member", { reactionsEnabled: false });
    const reply = { id: msg(1).id, senderId: PEER, body: "x", kind: "text" as const, deleted: false };
    expect(bubbleData(rowOf(PEER, { message: msg(2, { senderId: PEER, replyTo: reply }) }), ALONE, ctx).replyName).toBe("Пётр");
    expect(ctx.nameOf(null)).toBe("Удалённый аккаунт");
    expect(ctx.nameOf("01900000-0000-7000-8000-0000000000aa")).toBe("Участник");
    expect(ctx.reactionsEnabled).toBe(false);
    expect(rowContext(summary(), undefined, ME, ctx.nameOf).reactionsEnabled).toBe(true);
  });
});

const reader = (readable = true, kinds: Record<string, "video_note"> = {}): BubbleReader => ({
  canRead: () => readable,
  fileSecret: (id) => (kinds[id] ? { attachmentId: id, name: "n", mime: "video/mp4", size: 1, kind: kinds[id] } : undefined),
});

describe("bubble states", () => {
  const note = { ...fixtures.message.attachments[0]!, id: "03900000-0000-7000-8000-000000000009", kind: "video" as const };
  const plain = { replyTo: null, forwardedFrom: null };
  const cases: { name: string; message: Message; status?: DeliveryState; readable?: boolean; want: Partial<ReturnType<typeof bubbleState>> }[] = [
    { name: "a deleted message", message: msg(1, { deletedAt: "2024-05-01T10:00:00Z", body: null }), want: { deleted: true, text: "Сообщение удалено" } },
    { name: "an encrypted one that failed to open", message: msg(1, { kind: "encrypted", body: null }), readable: false, want: { unreadable: true, text: "Не удалось расшифровать на этом устройстве" } },
    { name: "an encrypted one never tried", message: msg(1, { kind: "encrypted", body: null }), want: { unreadable: false, text: null } },
    { name: "an encrypted one still sending", message: msg(1, { kind: "encrypted", body: null }), status: "pending", readable: false, want: { pending: true, unreadable: false } },
    { name: "a lone video note by its sealed kind", message: msg(1, { ...plain, body: null, attachments: [note] }), want: { bare: true } },
    { name: "a video note with a caption", message: msg(1, { ...plain, body: "смотри", attachments: [note] }), want: { bare: false, text: "смотри" } },
    { name: "a video note with a reply", message: msg(1, { ...plain, body: null, attachments: [note], replyTo: { id: msg(0).id, senderId: PEER, body: "?", kind: "text", deleted: false } }), want: { bare: false } },
  ];
  it.each(cases)("$name", ({ message, status, readable, want }) => {
    expect(bubbleState(message, status, reader(readable ?? true, { [note.id]: "video_note" }))).toMatchObject(want);
  });
});

describe("menu entries", () => {
  const props = (over: Partial<BubbleProps>, message: Message = msg(1)): BubbleProps =>
    ({ message, mine: false, meId: ME, showName: false, showAvatar: false, avatarSlot: false, tail: true, canDelete: false, ...over }) as BubbleProps;
  const entries = (p: BubbleProps) => menuEntries(p, bubbleState(p.message, p.status, reader()));

  it.each([
    { name: "own text", p: props({ mine: true, canDelete: true }), want: ["reactions", "reply", "copy", "forward", "edit", "delete"] },
    { name: "someone's text", p: props({}), want: ["reactions", "reply", "copy", "forward"] },
    { name: "an empty text", p: props({ mine: true }, msg(1, { body: "" })), want: ["reactions", "reply", "forward", "edit"] },
    { name: "own encrypted", p: props({ mine: true, canDelete: true }, msg(1, { kind: "encrypted", body: "тайна" })), want: ["reactions", "reply", "delete"] },
    { name: "a channel post for a subscriber", p: props({ canEdit: false, canReply: false }), want: ["reactions", "copy", "forward"] },
    { name: "reactions switched off", p: props({ reactionsEnabled: false, canEdit: true }), want: ["reply", "copy", "forward", "edit"] },
    { name: "media", p: props({ mine: true }, msg(1, { kind: "media", body: null })), want: ["reactions", "reply", "forward"] },
  ])("$name", ({ p, want }) => expect(entries(p)).toEqual(want));
});

describe("the header's state line", () => {
  const base = { memberCount: 5, isPublic: true, peer: null, presence: undefined, now: Date.parse("2024-05-01T12:00:00Z") };
  it.each([
    { name: "two typing in a group", input: { type: "group", typing: ["Анна", "Борис"] }, text: "Анна, Борис печатают…", accent: true },
    { name: "one typing in a group", input: { type: "group", typing: ["Кто-то"] }, text: "Кто-то печатает…", accent: true },
    { name: "typing in a direct chat", input: { type: "direct", typing: ["x"] }, text: "печатает…", accent: true },
    { name: "a group", input: { type: "group", typing: [], memberCount: 21 }, text: "21 участник", accent: false },
    { name: "a private channel", input: { type: "channel", typing: [], isPublic: false, memberCount: 3 }, text: "приватный канал · 3 подписчика", accent: false },
    { name: "a public channel", input: { type: "channel", typing: [], memberCount: 5 }, text: "публичный канал · 5 подписчиков", accent: false },
    { name: "a deleted peer", input: { type: "direct", typing: [], peer: { deleted: true, lastSeenAt: null } }, text: "аккаунт удалён", accent: false },
    { name: "an online peer", input: { type: "direct", typing: [], peer: { deleted: false, lastSeenAt: null }, presence: { userId: PEER, online: true, lastSeenAt: null } }, text: "в сети", accent: true },
    { name: "a peer seen earlier", input: { type: "direct", typing: [], peer: { deleted: false, lastSeenAt: "2024-05-01T11:55:00Z" } }, text: "был(а) 5 минут назад", accent: false },
    { name: "a peer never seen", input: { type: "direct", typing: [], peer: { deleted: false, lastSeenAt: null } }, text: "был(а) давно", accent: false },
  ] as const)("$name", ({ input, text, accent }) => {
    expect(stateLine({ ...base, ...input })).toEqual({ text, accent });
  });
});

it.each([
  [0, "Переслать"],
  [1, "Переслать"],
  [2, "Переслать в 2 чата"],
  [3, "Переслать в 3 чата"],
  [4, "Переслать в 4 чата"],
  [5, "Переслать в 5 чатов"],
  [11, "Переслать в 11 чатов"],
  [20, "Переслать в 20 чатов"],
])("the forward button for %i chats reads %s", (n, text) => expect(forwardLabel(n)).toBe(text));

describe("a pending jump", () => {
  it.each([
    { name: "found", input: { loaded: true, hasNextPage: true, fetchingNextPage: true, loads: 20 }, step: "highlight" },
    { name: "in a released page, out of automatic loads", input: { loaded: false, released: true, hasNextPage: true, fetchingNextPage: false, loads: JUMP_AUTO_LOADS }, step: "restore" },
    { name: "in a released page at the history's end", input: { loaded: false, released: true, hasNextPage: false, fetchingNextPage: false, loads: 0 }, step: "restore" },
    { name: "more to load", input: { loaded: false, hasNextPage: true, fetchingNextPage: false, loads: 0 }, step: "load" },
    { name: "a page on its way", input: { loaded: false, hasNextPage: true, fetchingNextPage: true, loads: 3 }, step: "wait" },
    { name: "out of automatic loads", input: { loaded: false, hasNextPage: true, fetchingNextPage: false, loads: JUMP_AUTO_LOADS }, step: "wait" },
    { name: "history ended", input: { loaded: false, hasNextPage: false, fetchingNextPage: false, loads: JUMP_AUTO_LOADS }, step: "not-found" },
  ] as const)("$name", ({ input, step }) => expect(jumpStep(input)).toBe(step));
});
