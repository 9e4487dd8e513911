import type { Message } from "@vexo/shared";
import { create } from "zustand";
import { clearDrafts } from "./drafts";

export type DoriFilter = "all" | "direct" | "group" | "channel" | "archived";
export type NewDoriMode = "direct" | "group" | "channel";
export type MobileTab = "chats" | "contacts" | "settings";
export type SettingsSection =
  | "profile"
  | "appearance"
  | "chats"
  | "privacy"
  | "security"
  | "calls"
  | "network"
  | "devices"
  | "notifications"
  | "updates"
  | "account";

/** A chat seen before joining: a public channel by its link name, or an invitation token. */
export type DoriPreviewRef = { kind: "username"; value: string } | { kind: "invite"; value: string };

export interface Jump {
  doriId: string;
  messageId: string;
}

export interface UiFields {
  /** The open conversation. */
  activeDoriId: string | null;
  infoOpen: boolean;
  mobileTab: MobileTab;
  settingsOpen: boolean;
  settingsSection: SettingsSection;
  newDoriOpen: boolean;
  newDoriMode: NewDoriMode;
  /** Shown in place of the conversation while set. */
  preview: DoriPreviewRef | null;
  filter: DoriFilter;
  /** The chat list's search text as typed, untrimmed. */
  search: string;
  /** Per chat: the message its composer answers. Never set together with `editing` for one chat. */
  replyTo: Record<string, Message | undefined>;
  /** Per chat: the message its composer edits. */
  editing: Record<string, Message | undefined>;
  /** A message the conversation must scroll to. */
  jump: Jump | null;
}

export interface UiState extends UiFields {
  openDori(doriId: string | null): void;
  jumpTo(doriId: string, messageId: string): void;
  clearJump(): void;
  toggleInfo(open?: boolean): void;
  setMobileTab(tab: MobileTab): void;
  openSettings(section?: SettingsSection): void;
  closeSettings(): void;
  openNewDori(mode?: NewDoriMode): void;
  closeNewDori(): void;
  openPreview(preview: DoriPreviewRef): void;
  closePreview(): void;
  setFilter(filter: DoriFilter): void;
  setSearch(search: string): void;
  setReplyTo(doriId: string, message: Message | undefined): void;
  setEditing(doriId: string, message: Message | undefined): void;
  /** Everything back to how the page started (local sign-out), the composers' drafts included. */
  reset(): void;
}

export const initialUi = (): UiFields => ({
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

/** What the screens show and where; in memory only, so a reload starts from the chat list. */
export const useUi = create<UiState>()((set) => ({
  ...initialUi(),
  openDori: (activeDoriId) => set({ activeDoriId, mobileTab: "chats", preview: null }),
  // The preview stays: in the wide layout it covers the conversation until it is closed.
  jumpTo: (doriId, messageId) => set({ activeDoriId: doriId, mobileTab: "chats", jump: { doriId, messageId } }),
  clearJump: () => set({ jump: null }),
  toggleInfo: (open) => set((state) => ({ infoOpen: open ?? !state.infoOpen })),
  setMobileTab: (mobileTab) => set({ mobileTab }),
  openSettings: (settingsSection = "profile") => set({ settingsOpen: true, settingsSection }),
  closeSettings: () => set({ settingsOpen: false }),
  openNewDori: (newDoriMode = "direct") => set({ newDoriOpen: true, newDoriMode }),
  closeNewDori: () => set({ newDoriOpen: false }),
  openPreview: (preview) => set({ preview, activeDoriId: null, mobileTab: "chats", newDoriOpen: false }),
  closePreview: () => set({ preview: null }),
  setFilter: (filter) => set({ filter }),
  setSearch: (search) => set({ search }),
  setReplyTo: (doriId, message) =>
    set((state) => ({
      replyTo: { ...state.replyTo, [doriId]: message },
      editing: { ...state.editing, [doriId]: undefined },
    })),
  setEditing: (doriId, message) =>
    set((state) => ({
      editing: { ...state.editing, [doriId]: message },
      replyTo: { ...state.replyTo, [doriId]: undefined },
    })),
  reset: () => {
    clearDrafts();
    set(initialUi());
  },
}));
