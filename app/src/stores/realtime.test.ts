import type { Presence } from "@vexo/shared/schemas";
import { beforeEach, describe, expect, it } from "vitest";
import { useRealtime } from "./realtime";

const A = "01900000-0000-7000-8000-00000000000a";
const B = "01900000-0000-7000-8000-00000000000b";
const seen = (userId: string, online: boolean, lastSeenAt: string | null = null): Presence => ({ userId, online, lastSeenAt });
const presence = () => useRealtime.getState().presence;

beforeEach(() => useRealtime.setState({ presence: {} }));

describe("setPresence", () => {
  it("adds and replaces entries without touching the others", () => {
    useRealtime.getState().setPresence([seen(A, true), seen(B, false, "2024-05-01T10:00:00Z")]);
    const first = presence();
    useRealtime.getState().setPresence([seen(A, false, "2024-05-01T11:00:00Z")]);
    expect(presence()).toEqual({ [A]: seen(A, false, "2024-05-01T11:00:00Z"), [B]: seen(B, false, "2024-05-01T10:00:00Z") });
    expect(first[A]).toEqual(seen(A, true));
  });

  it.each([
    ["an empty answer", [] as Presence[]],
    ["an answer equal to what is known", [seen(A, true), seen(B, false, "2024-05-01T10:00:00Z")]],
  ])("keeps the map and tells no subscriber for %s", (_, answer) => {
    useRealtime.getState().setPresence([seen(A, true), seen(B, false, "2024-05-01T10:00:00Z")]);
    const before = presence();
    let notified = 0;
    const stop = useRealtime.subscribe(() => (notified += 1));
    useRealtime.getState().setPresence(answer);
    stop();
    expect(presence()).toBe(before);
    expect(notified).toBe(0);
  });

  it("takes the later of two entries for one user within an answer", () => {
    useRealtime.getState().setPresence([seen(A, true), seen(A, false, "2024-05-01T12:00:00Z")]);
    expect(presence()[A]).toEqual(seen(A, false, "2024-05-01T12:00:00Z"));
  });
});

describe("clearTyping", () => {
  const CHAT = "01900000-0000-7000-8000-0000000000c1";
  beforeEach(() => useRealtime.setState({ typing: {} }));

  it("takes the user out of the chat's typing and leaves the others", () => {
    useRealtime.getState().setTyping(CHAT, A);
    useRealtime.getState().setTyping(CHAT, B);
    useRealtime.getState().clearTyping(CHAT, A);
    expect(Object.keys(useRealtime.getState().typing[CHAT]!)).toEqual([B]);
  });

  it.each([
    ["a chat nobody types in", () => undefined],
    ["a user who was not typing", () => useRealtime.getState().setTyping(CHAT, B)],
  ])("tells no subscriber for %s", (_, before) => {
    before();
    const typing = useRealtime.getState().typing;
    let notified = 0;
    const stop = useRealtime.subscribe(() => (notified += 1));
    useRealtime.getState().clearTyping(CHAT, A);
    stop();
    expect(useRealtime.getState().typing).toBe(typing);
    expect(notified).toBe(0);
  });
});
