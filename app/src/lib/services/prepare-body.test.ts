import type { Envelope } from "@vexo/shared";
import { describe, expect, it, vi } from "vitest";
import { keys } from "@/cache";
import { freshClient, summary } from "@/cache/cache-fixture";
import type { OutboxItem } from "@/db";
import type { E2eePayload } from "@/e2ee";
import { createPrepare } from "./prepare-body";

const PLAIN = "0190a000-0000-7000-8000-0000000000c1";
const SEALED = "0190a000-0000-7000-8000-0000000000c2";
const UNCACHED = "0190a000-0000-7000-8000-0000000000c3";
const FILE = { attachmentId: "0190a000-0000-7000-8000-0000000000f1", name: "a.png", mime: "image/png", size: 3, key: "k", nonce: "n" };
const REPLY = "0190a000-0000-7000-8000-0000000000e1";
const ENVELOPE: Envelope = { senderDeviceId: "s", recipientDeviceId: "r", ciphertext: "c", nonce: "n" };

function setup(meId: string | null = "me") {
  const queryClient = freshClient();
  queryClient.setQueryData(keys.chats, {
    chats: [summary({ id: PLAIN, isE2ee: false }), summary({ id: SEALED, isE2ee: true })],
  });
  const get = vi.fn(async () => ({ isE2ee: true }));
  const seal = vi.fn(async (_d: string, _c: string, _m: string, _p: E2eePayload) => [ENVELOPE]);
  const prepare = createPrepare({ queryClient, api: { chats: { get } }, e2ee: { seal }, meId: () => meId });
  return { prepare, get, seal };
}

const item = (over: Partial<OutboxItem>): OutboxItem => ({
  clientMsgId: "0190a000-0000-7000-8000-0000000000a1",
  doriId: PLAIN,
  body: "",
  createdAt: "2026-01-01T10:00:00.000Z",
  status: "sending",
  ...over,
});

describe("the outbox's body", () => {
  it.each([
    {
      name: "plain, one file and no text: no body member",
      item: item({ files: [FILE] }),
      body: { clientMsgId: item({}).clientMsgId, attachmentIds: [FILE.attachmentId] },
    },
    {
      name: "plain text with a reply",
      item: item({ body: "привет", replyToId: REPLY }),
      body: { clientMsgId: item({}).clientMsgId, attachmentIds: [], replyToId: REPLY, body: "привет" },
    },
    {
      name: "encrypted: envelopes and attachment ids, never a body",
      item: item({ doriId: SEALED, body: "тайна", files: [FILE] }),
      body: { clientMsgId: item({}).clientMsgId, attachmentIds: [FILE.attachmentId], envelopes: [ENVELOPE] },
    },
  ])("$name", async ({ item: queued, body }) => {
    const { prepare } = setup();
    expect(await prepare(queued)).toStrictEqual(body);
  });

  it.each([
    { body: "тайна", files: [FILE], payload: { v: 1, text: "тайна", files: [FILE] } },
    { body: "", files: [FILE], payload: { v: 1, files: [FILE] } },
    { body: "только текст", files: undefined, payload: { v: 1, text: "только текст" } },
  ])("seals $payload for the chat, the item's id and the account", async ({ body, files, payload }) => {
    const { prepare, seal } = setup();
    await prepare(item({ doriId: SEALED, body, ...(files ? { files } : {}) }));
    expect(seal).toHaveBeenCalledWith(SEALED, item({}).clientMsgId, "me", payload);
  });

  it("asks the server about a chat the list does not hold, and only then", async () => {
    const { prepare, get, seal } = setup();
    await prepare(item({ body: "x" }));
    expect(get).not.toHaveBeenCalled();
    await prepare(item({ doriId: UNCACHED, body: "x" }));
    expect(get).toHaveBeenCalledWith(UNCACHED);
    expect(seal).toHaveBeenCalledOnce();
  });

  it("passes a failed look-up or seal on to the outbox", async () => {
    const { prepare, get, seal } = setup();
    get.mockRejectedValueOnce(new Error("down"));
    await expect(prepare(item({ doriId: UNCACHED, body: "x" }))).rejects.toThrow("down");
    seal.mockRejectedValueOnce(new Error("no devices"));
    await expect(prepare(item({ doriId: SEALED, body: "x" }))).rejects.toThrow("no devices");
  });
});
