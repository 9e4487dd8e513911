import { bareMessage } from "@vexo/shared/fixtures";
import type { Message } from "@vexo/shared";
import { beforeEach, describe, expect, it } from "vitest";
import { draftOf, drafts, draftsBeforeEdit, writeDraft } from "./drafts";
import { initialUi, useUi } from "./ui";

const ui = () => useUi.getState();
const message = (id: string): Message => ({ ...(structuredClone(bareMessage) as Message), id });
const A = "chat-a";
const B = "chat-b";

beforeEach(() => ui().reset());

describe("useUi", () => {
  it("starts closed, on the chat list, with nothing chosen", () => {
    expect(Object.fromEntries(Object.entries(ui()).filter(([, v]) => typeof v !== "function"))).toEqual({
      activeDoriId: null,
      infoOpen: false,
      mobileTab: "chats",
      settingsOpen: false,
      settingsSection: "profile",
      newDoriOpen: false,
      newDoriMode: "direct",
      preview: null,
      filter: "all",
      search: "",
      replyTo: {},
      editing: {},
      jump: null,
    });
  });

  it("keeps reply and edit of one chat exclusive, leaving other chats alone", () => {
    const m1 = message("m1");
    const m2 = message("m2");
    const m3 = message("m3");
    ui().setReplyTo(B, m3);
    ui().setEditing(A, m1);
    ui().setReplyTo(A, m2);
    expect(ui().replyTo[A]).toBe(m2);
    expect(ui().editing[A]).toBeUndefined();
    expect(ui().replyTo[B]).toBe(m3);

    ui().setEditing(A, m1);
    expect(ui().editing[A]).toBe(m1);
    expect(ui().replyTo[A]).toBeUndefined();
    expect(ui().replyTo[B]).toBe(m3);

    ui().setEditing(A, undefined);
    expect(ui().editing[A]).toBeUndefined();
    expect(ui().replyTo[A]).toBeUndefined();
  });

  it("opens a preview in place of the conversation and the new-chat dialog", () => {
    ui().openDori(A);
    ui().openNewDori("group");
    ui().setMobileTab("settings");
    ui().openPreview({ kind: "username", value: "news_room" });
    expect(ui()).toMatchObject({
      preview: { kind: "username", value: "news_room" },
      activeDoriId: null,
      mobileTab: "chats",
      newDoriOpen: false,
      newDoriMode: "group",
    });
  });

  it("jumps to a message behind an open preview, and opening a chat closes the preview", () => {
    ui().openPreview({ kind: "invite", value: "AbCd-123_" });
    ui().setMobileTab("contacts");
    ui().jumpTo(A, "m7");
    expect(ui()).toMatchObject({
      activeDoriId: A,
      mobileTab: "chats",
      jump: { doriId: A, messageId: "m7" },
      preview: { kind: "invite", value: "AbCd-123_" },
    });
    ui().clearJump();
    expect(ui().jump).toBeNull();
    ui().openDori(B);
    expect(ui()).toMatchObject({ activeDoriId: B, preview: null });
    ui().closePreview();
    expect(ui().activeDoriId).toBe(B);
  });

  it("toggles the info panel, or sets it when told", () => {
    ui().toggleInfo();
    expect(ui().infoOpen).toBe(true);
    ui().toggleInfo();
    expect(ui().infoOpen).toBe(false);
    ui().toggleInfo(false);
    expect(ui().infoOpen).toBe(false);
    ui().toggleInfo(true);
    ui().toggleInfo(true);
    expect(ui().infoOpen).toBe(true);
  });

  it("opens settings and the new-chat dialog at their defaults or where asked", () => {
    ui().openSettings("network");
    expect(ui()).toMatchObject({ settingsOpen: true, settingsSection: "network" });
    ui().closeSettings();
    expect(ui()).toMatchObject({ settingsOpen: false, settingsSection: "network" });
    ui().openSettings();
    expect(ui().settingsSection).toBe("profile");
    ui().openNewDori("channel");
    ui().closeNewDori();
    ui().openNewDori();
    expect(ui()).toMatchObject({ newDoriOpen: true, newDoriMode: "direct" });
  });

  it("keeps the search text as typed", () => {
    ui().setFilter("archived");
    ui().setSearch("  Анна ");
    expect(ui()).toMatchObject({ filter: "archived", search: "  Анна " });
  });

  it("resets every field and forgets the composers' drafts", () => {
    ui().openDori(A);
    ui().toggleInfo(true);
    ui().openSettings("devices");
    ui().openNewDori("group");
    ui().setFilter("group");
    ui().setSearch("x");
    ui().setReplyTo(A, message("m1"));
    ui().setEditing(B, message("m2"));
    ui().jumpTo(A, "m1");
    ui().openPreview({ kind: "invite", value: "AbCd-123_" });
    writeDraft(A, "не отправлено");
    draftsBeforeEdit.set(B, "до правки");
    ui().reset();
    expect(ui()).toMatchObject(initialUi());
    // The composers' texts were the signed-out account's too.
    expect([draftOf(A), drafts.size, draftsBeforeEdit.size]).toEqual(["", 0, 0]);
    // The actions stay usable after a reset.
    ui().openDori(B);
    expect(ui().activeDoriId).toBe(B);
  });
});
