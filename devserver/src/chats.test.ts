import { PINNED_CHATS_MAX } from "@vexo/shared";
import { describe, expect, it } from "vitest";
import type { DevServer } from "./server";
import { call, seededAccount, startTestServer, TestSocket } from "./testing/harness";

type Account = ReturnType<typeof seededAccount>;

let clientCounter = 0;
const clientMsgId = () => `0190b000-0000-7000-8000-${String(++clientCounter).padStart(12, "0")}`;

async function groupOf(roles: string[]) {
  const server = await startTestServer();
  const people = roles.map((role, i) => ({ role, ...seededAccount(server, `${role}${i}`) }));
  const owner = people.find((p) => p.role === "owner")!;
  const chat = server.control.seedChat({
    type: "group",
    title: "Команда",
    ownerId: owner.me.id,
    memberIds: people.map((p) => p.me.id),
    adminIds: people.filter((p) => p.role === "admin").map((p) => p.me.id),
  });
  const by = (role: string) => people.find((p) => p.role === role)!;
  return { server, chat, people, by };
}

const send = (server: DevServer, who: Account, doriId: string, body: Record<string, unknown>) =>
  call(server, "POST", `/v1/chats/${doriId}/messages`, { token: who.token, body: { clientMsgId: clientMsgId(), ...body } });

describe("history pages", () => {
  it("read backwards newest first and forwards oldest first, with cursors that end in null", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const chat = server.control.seedChat({ type: "group", title: "g", ownerId: anna.me.id });
    const ids = Array.from({ length: 7 }, (_, i) => server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: `m${i}` }).id);
    const page = async (query: string) => (await call(server, "GET", `/v1/chats/${chat.id}/messages?${query}`, { token: anna.token })).body;
    const at = (...indexes: number[]) => indexes.map((i) => ids[i]);

    const steps: [string, number[], number | null][] = [
      ["limit=3", [6, 5, 4], 4],
      [`limit=3&before=${ids[4]}`, [3, 2, 1], 1],
      [`limit=3&before=${ids[1]}`, [0], null],
      [`limit=3&after=${ids[1]}`, [2, 3, 4], 4],
      [`limit=3&after=${ids[4]}`, [5, 6], null],
      [`after=${ids[6]}`, [], null],
    ];
    for (const [query, expected, cursor] of steps) {
      const { items, nextCursor } = await page(query);
      expect([query, items.map((m: { id: string }) => m.id), nextCursor]).toEqual([query, at(...expected), cursor === null ? null : ids[cursor]]);
    }
    expect((await page("")).items).toHaveLength(7);
    expect((await call(server, "GET", `/v1/chats/${chat.id}/messages?before=${ids[3]}&after=${ids[1]}`, { token: anna.token })).status).toBe(400);
    const stranger = seededAccount(server, "Чужой");
    expect((await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: stranger.token })).status).toBe(404);
  });
});

describe("seeded history", () => {
  it("keeps the times, replies and system messages it is given, and seeds many messages at once", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const chat = server.control.seedChat({ type: "group", title: "g", ownerId: anna.me.id });
    const first = server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: "вчера", createdAt: "2024-04-30T18:40:00.250+02:00" });
    const system = server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, kind: "system", body: JSON.stringify({ action: "title_changed", title: "g2" }) });
    const reply = server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: "ответ", replyToId: first.id });
    const many = server.control.seedHistory(chat.id, [anna.me.id], 120);
    expect(() => server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: "x", replyToId: "01900000-0000-7000-8000-000000000000" })).toThrow();

    const { items } = (await call(server, "GET", `/v1/chats/${chat.id}/messages?limit=100&after=${first.id}`, { token: anna.token })).body;
    expect(items.slice(0, 2).map((m: { id: string; kind: string }) => [m.id, m.kind])).toEqual([
      [system.id, "system"],
      [reply.id, "text"],
    ]);
    expect(items[1].replyTo).toMatchObject({ id: first.id, body: "вчера" });
    const oldest = (await call(server, "GET", `/v1/chats/${chat.id}/messages?limit=1&before=${system.id}`, { token: anna.token })).body.items[0];
    expect(oldest).toMatchObject({ id: first.id, createdAt: "2024-04-30T16:40:00.250Z" });
    expect(many).toHaveLength(120);
    expect(items.slice(2).map((m: { id: string }) => m.id)).toEqual(many.slice(0, 98));
  });
});

describe("per-user chat settings", () => {
  it("pin up to the limit, list pinned chats first with the newest pin first, and keep an existing pin time", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const chats = Array.from({ length: PINNED_CHATS_MAX + 1 }, (_, i) => server.control.seedChat({ type: "group", title: `g${i}`, ownerId: anna.me.id }).id);
    const pin = (id: string, pinned = true) => call(server, "PATCH", `/v1/chats/${id}/me`, { token: anna.token, body: { pinned } });

    for (const id of chats.slice(0, PINNED_CHATS_MAX)) {
      expect((await pin(id)).status).toBe(200);
      server.control.advanceClock(1000);
    }
    const over = await pin(chats[PINNED_CHATS_MAX]!);
    expect([over.status, over.body.error.code]).toEqual([400, "pin_limit"]);
    const first = (await pin(chats[0]!)).body.pinnedAt;
    expect((await pin(chats[0]!)).body.pinnedAt).toBe(first);

    await pin(chats[1]!, false);
    expect((await pin(chats[PINNED_CHATS_MAX]!)).status).toBe(200);
    const order = (await call(server, "GET", "/v1/chats", { token: anna.token })).body.chats.map((c: { title: string }) => c.title);
    expect(order.slice(0, 3)).toEqual([`g${PINNED_CHATS_MAX}`, `g${PINNED_CHATS_MAX - 1}`, `g${PINNED_CHATS_MAX - 2}`]);
    expect(order.at(-1)).toBe("g1");
  });

  it("count unread messages from others and clear the count and the unread mark on reading", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const chat = server.control.seedChat({ type: "group", title: "g", ownerId: anna.me.id, memberIds: [boris.me.id] });
    server.control.seedMessage({ doriId: chat.id, senderId: boris.me.id, body: "1" });
    server.control.seedMessage({ doriId: chat.id, senderId: anna.me.id, body: "mine" });
    const last = server.control.seedMessage({ doriId: chat.id, senderId: boris.me.id, body: "2" });
    await call(server, "PATCH", `/v1/chats/${chat.id}/me`, { token: anna.token, body: { markedUnread: true } });
    const summary = async () => (await call(server, "GET", `/v1/chats/${chat.id}`, { token: anna.token })).body;

    expect(await summary()).toMatchObject({ unreadCount: 2, markedUnread: true, lastReadId: null });
    await call(server, "POST", `/v1/chats/${chat.id}/read`, { token: anna.token, body: { messageId: last.id } });
    expect(await summary()).toMatchObject({ unreadCount: 0, markedUnread: false, lastReadId: last.id });
  });
});

describe("roles", () => {
  it.each([
    ["owner", "admin", 204],
    ["owner", "member", 204],
    ["admin", "member", 204],
    ["admin", "admin", 403],
    ["admin", "owner", 403],
    ["member", "member", 403],
  ])("%s removing %s answers %i", async (actor, target, status) => {
    const { server, chat, people } = await groupOf(["owner", "admin", "admin", "member", "member"]);
    const who = people.find((p) => p.role === actor)!;
    const whom = people.find((p) => p.role === target && p !== who)!;
    const reply = await call(server, "DELETE", `/v1/chats/${chat.id}/members/${whom.me.id}`, { token: who.token });
    expect(reply.status).toBe(status);
  });

  it("let only the owner change roles, and hand ownership over by demoting the old owner", async () => {
    const { server, chat, by } = await groupOf(["owner", "admin", "member"]);
    const setRole = (who: Account, whom: Account, role: string) =>
      call(server, "PATCH", `/v1/chats/${chat.id}/members/${whom.me.id}`, { token: who.token, body: { role } });
    expect((await setRole(by("admin"), by("member"), "admin")).status).toBe(403);
    const handed = await setRole(by("owner"), by("member"), "owner");
    expect(handed.status).toBe(200);
    const roles = Object.fromEntries(handed.body.members.map((m: { user: { displayName: string }; role: string }) => [m.user.displayName, m.role]));
    expect(roles).toEqual({ owner0: "admin", admin1: "admin", member2: "owner" });
    expect(handed.body.role).toBe("admin");
  });

  it.each([
    ["an admin takes over from a leaving owner", ["owner", "member", "admin"], "admin"],
    ["the longest-standing member takes over when there is no admin", ["owner", "member", "member"], "member"],
  ])("%s", async (_, roles, heirRole) => {
    const { server, chat, people } = await groupOf(roles);
    const [owner] = people;
    expect((await call(server, "DELETE", `/v1/chats/${chat.id}/members/${owner!.me.id}`, { token: owner!.token })).status).toBe(204);
    const heir = people.find((p) => p.role === heirRole && p !== owner)!;
    expect((await call(server, "GET", `/v1/chats/${chat.id}`, { token: heir.token })).body.role).toBe("owner");
    expect((await call(server, "GET", `/v1/chats/${chat.id}`, { token: owner!.token })).status).toBe(404);
  });

  it("remove a channel whose owner leaves without admins, telling its readers", async () => {
    const server = await startTestServer();
    const owner = seededAccount(server, "Владелец");
    const reader = seededAccount(server, "Читатель");
    const channel = server.control.seedChat({ type: "channel", title: "Новости", ownerId: owner.me.id, memberIds: [reader.me.id] });
    const socket = await TestSocket.signedIn(server.wsUrl, reader.token);
    await call(server, "DELETE", `/v1/chats/${channel.id}/members/${owner.me.id}`, { token: owner.token });
    expect(await socket.next("dori.removed")).toEqual({ type: "dori.removed", doriId: channel.id });
    expect((await call(server, "GET", "/v1/chats", { token: reader.token })).body.chats).toEqual([]);
  });

  it("show channel readers only who runs the channel, no invitation link, and no posting", async () => {
    const server = await startTestServer();
    const owner = seededAccount(server, "Владелец");
    const admin = seededAccount(server, "Админ");
    const reader = seededAccount(server, "Читатель");
    const channel = server.control.seedChat({
      type: "channel", title: "Новости", ownerId: owner.me.id, memberIds: [admin.me.id, reader.me.id], adminIds: [admin.me.id], username: "news_room",
    });
    const seenBy = async (who: Account) => (await call(server, "GET", `/v1/chats/${channel.id}`, { token: who.token })).body;
    expect((await seenBy(reader)).members.map((m: { role: string }) => m.role)).toEqual(["owner", "admin"]);
    expect((await seenBy(reader)).inviteLink).toBeNull();
    expect((await seenBy(admin)).members).toHaveLength(3);
    expect((await seenBy(admin)).inviteLink).not.toBeNull();
    expect((await send(server, reader, channel.id, { body: "можно?" })).status).toBe(403);
    expect((await send(server, admin, channel.id, { body: "пост" })).status).toBe(201);
  });
});

describe("channels and joining", () => {
  it("let anyone join a public channel, nobody a private one without the link, and anyone with the link", async () => {
    const server = await startTestServer();
    const owner = seededAccount(server, "Владелец");
    const guest = seededAccount(server, "Гость");
    const made = await call(server, "POST", "/v1/chats", { token: owner.token, body: { type: "channel", title: "Закрытый" } });
    expect(made.body).toMatchObject({ isPublic: false, username: null, role: "owner" });
    expect((await call(server, "POST", `/v1/chats/${made.body.id}/join`, { token: guest.token })).status).toBe(404);

    const opened = await call(server, "PATCH", `/v1/chats/${made.body.id}`, { token: owner.token, body: { isPublic: true, username: "open_room" } });
    expect(opened.body).toMatchObject({ isPublic: true, username: "open_room" });
    const joined = await call(server, "POST", `/v1/chats/${made.body.id}/join`, { token: guest.token });
    expect(joined.body).toMatchObject({ role: "member", memberCount: 2 });

    const closed = await call(server, "PATCH", `/v1/chats/${made.body.id}`, { token: owner.token, body: { isPublic: false } });
    expect(closed.body).toMatchObject({ isPublic: false, username: null });
    expect((await call(server, "GET", "/v1/channels/by-username/open_room", { token: guest.token })).status).toBe(404);
  });

  it("keep user names and link names in one namespace", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна", "anna_k");
    const boris = seededAccount(server, "Борис");
    const taken = [
      await call(server, "PATCH", "/v1/me", { token: boris.token, body: { username: "ANNA_K" } }),
      await call(server, "POST", "/v1/chats", { token: boris.token, body: { type: "channel", title: "c", isPublic: true, username: "anna_k" } }),
    ];
    expect(taken.map((r) => [r.status, r.body.error.code])).toEqual([[409, "username_taken"], [409, "username_taken"]]);
    const own = await call(server, "GET", "/v1/users/username-available?username=anna_k", { token: anna.token });
    expect(own.body.available).toBe(true);
  });

  it("refuse a direct chat with oneself and answer the existing one when asked again", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    expect((await call(server, "POST", "/v1/chats", { token: anna.token, body: { type: "direct", userId: anna.me.id } })).status).toBe(400);
    const first = await call(server, "POST", "/v1/chats", { token: anna.token, body: { type: "direct", userId: boris.me.id } });
    const second = await call(server, "POST", "/v1/chats", { token: boris.token, body: { type: "direct", userId: anna.me.id } });
    expect([second.body.id, second.body.title]).toEqual([first.body.id, "Анна"]);
  });
});

describe("message rules", () => {
  it.each([
    ["the sender edits", "member1", "member1", "PATCH", 200],
    ["another member edits", "member1", "member2", "PATCH", 403],
    ["an admin deletes another's message", "member1", "admin", "DELETE", 204],
    ["a member deletes another's message", "member1", "member2", "DELETE", 403],
    ["the sender deletes", "member2", "member2", "DELETE", 204],
  ])("in a group, %s", async (_, author, actor, method, status) => {
    const server = await startTestServer();
    const people: Record<string, Account> = {};
    for (const name of ["owner", "admin", "member1", "member2"]) people[name] = seededAccount(server, name);
    const chat = server.control.seedChat({
      type: "group", title: "g", ownerId: people.owner!.me.id, memberIds: Object.values(people).map((p) => p.me.id), adminIds: [people.admin!.me.id],
    });
    const message = (await send(server, people[author]!, chat.id, { body: "текст" })).body;
    const reply = await call(server, method, `/v1/messages/${message.id}`, { token: people[actor]!.token, ...(method === "PATCH" ? { body: { body: "новый" } } : {}) });
    expect(reply.status).toBe(status);
  });

  it("hold encrypted chats to envelopes from the sender's own keys to members' keys", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const stranger = seededAccount(server, "Чужой");
    const key = async (who: Account, deviceId: string, fill: string) =>
      (await call(server, "PUT", "/v1/keys/device", { token: who.token, body: { deviceId, publicKey: fill.repeat(43) } })).body.id as string;
    const annaKey = await key(anna, "anna-device", "a");
    const borisKey = await key(boris, "boris-device", "b");
    const strangerKey = await key(stranger, "stranger-dev", "c");
    const direct = server.control.seedChat({ type: "direct", ownerId: anna.me.id, memberIds: [boris.me.id] });
    const group = server.control.seedChat({ type: "group", title: "g", ownerId: anna.me.id, memberIds: [boris.me.id] });
    const envelope = (sender: string, recipient: string) => ({ senderDeviceId: sender, recipientDeviceId: recipient, ciphertext: "AAAA", nonce: "BBBB" });

    const cases: [string, string, Record<string, unknown>, number][] = [
      ["text into an encrypted chat", direct.id, { body: "открытым текстом" }, 400],
      ["text beside envelopes", direct.id, { body: "и так", envelopes: [envelope(annaKey, borisKey)] }, 400],
      ["a sender key of another user", direct.id, { envelopes: [envelope(borisKey, annaKey)] }, 400],
      ["a recipient outside the chat", direct.id, { envelopes: [envelope(annaKey, strangerKey)] }, 400],
      ["envelopes into a plain chat", group.id, { envelopes: [envelope(annaKey, borisKey)] }, 400],
      ["envelopes to both members", direct.id, { envelopes: [envelope(annaKey, borisKey), envelope(annaKey, annaKey)] }, 201],
    ];
    for (const [what, doriId, body, status] of cases) {
      const reply = await send(server, anna, doriId, body);
      expect([what, reply.status, reply.body.error?.code ?? "stored"]).toEqual([what, status, status === 201 ? "stored" : "validation_failed"]);
    }
    const stored = (await call(server, "GET", `/v1/chats/${direct.id}/messages`, { token: boris.token })).body.items[0];
    const forward = await call(server, "POST", "/v1/messages/forward", { token: anna.token, body: { messageIds: [stored.id], toDoriIds: [group.id] } });
    expect(forward.status).toBe(400);
  });

  it("tell every member socket of edits, deletions, reactions and chat changes", async () => {
    const { server, chat, by } = await groupOf(["owner", "member"]);
    const watcher = await TestSocket.signedIn(server.wsUrl, by("member").token);
    const message = (await send(server, by("owner"), chat.id, { body: "первый" })).body;
    await watcher.next("message.new");
    const steps: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => call(server, "PATCH", `/v1/messages/${message.id}`, { token: by("owner").token, body: { body: "второй" } }), "message.updated", { message: expect.objectContaining({ body: "второй" }) }],
      [() => call(server, "PUT", `/v1/messages/${message.id}/reactions/${encodeURIComponent("👍")}`, { token: by("owner").token }), "reaction.updated", { reactions: [{ emoji: "👍", userIds: [by("owner").me.id] }] }],
      [() => call(server, "PATCH", `/v1/chats/${chat.id}`, { token: by("owner").token, body: { reactionsEnabled: false } }), "dori.updated", { doriId: chat.id }],
      [() => call(server, "DELETE", `/v1/messages/${message.id}`, { token: by("owner").token }), "message.deleted", { doriId: chat.id, messageId: message.id }],
      [() => call(server, "DELETE", `/v1/chats/${chat.id}/members/${by("member").me.id}`, { token: by("owner").token }), "dori.removed", { doriId: chat.id }],
    ];
    for (const [act, type, expected] of steps) {
      await act();
      expect(await watcher.next(type as "dori.updated")).toMatchObject(expected);
    }
    const reacted = await call(server, "PUT", `/v1/messages/${message.id}/reactions/${encodeURIComponent("👍")}`, { token: by("owner").token });
    expect(reacted.status).toBe(404);
  });
});
