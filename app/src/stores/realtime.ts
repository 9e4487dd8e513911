import type { Presence } from "@vexo/shared/schemas";
import { useMemo } from "react";
import { create } from "zustand";
import type { RealtimeStatus } from "@/lib/realtime/status";

export const TYPING_TTL_MS = 5000;

type TypingMap = Record<string, Record<string, number>>;

export interface RealtimeState {
  status: RealtimeStatus;
  /** Chat id → (user id → expiry in epoch milliseconds). */
  typing: TypingMap;
  presence: Record<string, Presence>;
  setStatus(status: RealtimeStatus): void;
  setTyping(doriId: string, userId: string): void;
  clearTyping(doriId: string, userId: string): void;
  pruneTyping(now?: number): void;
  setPresence(list: Presence[]): void;
}

export const useRealtime = create<RealtimeState>()((set, get) => ({
  status: "idle",
  typing: {},
  presence: {},
  setStatus: (status) => set({ status }),
  setTyping: (doriId, userId) =>
    set((state) => ({
      typing: { ...state.typing, [doriId]: { ...state.typing[doriId], [userId]: Date.now() + TYPING_TTL_MS } },
    })),
  // Every arriving message clears its sender's typing; one who was not typing changes nothing,
  // so the chat's readers are not drawn again for it.
  clearTyping: (doriId, userId) =>
    set((state) => {
      const users = state.typing[doriId];
      if (users === undefined || !(userId in users)) return state;
      const { [userId]: _removed, ...rest } = users;
      return { typing: { ...state.typing, [doriId]: rest } };
    }),
  pruneTyping: (now = Date.now()) => {
    let removed = false;
    const next: TypingMap = {};
    for (const [doriId, users] of Object.entries(get().typing)) {
      const kept: Record<string, number> = {};
      for (const [userId, expiry] of Object.entries(users)) {
        if (expiry > now) kept[userId] = expiry;
        else removed = true;
      }
      next[doriId] = kept;
    }
    if (removed) set({ typing: next });
  },
  // A scrolled list asks for the presence of every peer whose row comes into view, a batch
  // nearly every frame and mostly of peers already known: an answer that changes nothing keeps
  // the map, so no copy of every known peer is made and no row's selector runs for it.
  setPresence: (list) => {
    const current = get().presence;
    let presence: Record<string, Presence> | null = null;
    for (const entry of list) {
      const known = (presence ?? current)[entry.userId];
      if (known !== undefined && known.online === entry.online && known.lastSeenAt === entry.lastSeenAt) continue;
      presence ??= { ...current };
      presence[entry.userId] = entry;
    }
    if (presence !== null) set({ presence });
  },
}));

const NO_ONE: Record<string, number> = {};

/** Who is typing in a chat, apart from `exceptUserId`. */
export function useTyping(doriId: string, exceptUserId?: string): string[] {
  const users = useRealtime((state) => state.typing[doriId] ?? NO_ONE);
  return useMemo(() => Object.keys(users).filter((id) => id !== exceptUserId), [users, exceptUserId]);
}
