import type { Me } from "@vexo/shared/schemas";
import { create } from "zustand";

export type SessionStatus = "booting" | "signedOut" | "onboarding" | "ready";

export interface SessionState {
  status: SessionStatus;
  me: Me | null;
  /** The error code that ended the session, when the server ended it. */
  signedOutReason: string | null;
  /** The `challengeId` of a pending two-step verification during sign-in. */
  twoFactorChallenge: string | null;
  setMe(me: Me): void;
  signOut(reason?: string | null): void;
  setTwoFactorChallenge(challengeId: string | null): void;
  setStatus(status: SessionStatus): void;
}

export function needsOnboarding(me: Me): boolean {
  return me.username === null || me.username === "" || me.displayName === "";
}

export const useSession = create<SessionState>()((set) => ({
  status: "booting",
  me: null,
  signedOutReason: null,
  twoFactorChallenge: null,
  setMe: (me) =>
    set({
      me,
      status: needsOnboarding(me) ? "onboarding" : "ready",
      signedOutReason: null,
      twoFactorChallenge: null,
    }),
  signOut: (reason = null) =>
    set((state) => ({
      me: null,
      status: "signedOut",
      // Several paths can end one session at once (a revoked socket, a refused renewal, a failed
      // boot); the first one that knew why keeps its reason, so the wizard can still explain it.
      signedOutReason:
        state.status === "signedOut" && state.signedOutReason !== null ? state.signedOutReason : reason,
    })),
  setTwoFactorChallenge: (twoFactorChallenge) => set({ twoFactorChallenge }),
  setStatus: (status) => set({ status }),
}));
