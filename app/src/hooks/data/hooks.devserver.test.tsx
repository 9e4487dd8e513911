import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import { LocalDb } from "@/db";
import { createServices } from "@/lib/services";
import { REFRESH_KEY } from "@/lib/session";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useRealtime } from "@/stores/realtime";
import { useUi } from "@/stores/ui";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { bareMessage } from "@vexo/shared/fixtures";
import { applyIncomingToDori, patchDori } from "@/cache";
import {
  OPENING_HOLD_MS,
  useChats,
  useDoriDetails,
  useDoriDetailsStanding,
  useDoriStanding,
  useDoriSummary,
  useDoriUnread,
  useMessages,
  useOpeningReads,
  usePresence,
  useReceipts,
  useShownDori,
} from ".";

// The hooks as screens use them, over the composition root's REST client against the
// development server. Plain chats only: encrypted ones are read in the Node suite next door.

afterEach(() => {
  cleanup();
  useRealtime.setState({ presence: {} });
  useUi.getState().reset();
});

async function signedInPage() {
  const server = await startTestServer();
  const anna = seededAccount(server, "Анна");
  const boris = seededAccount(server, "Борис");
  const host = testPlatform(memoryStore({ [REFRESH_KEY]: boris.tokens.refreshToken }).store);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  createServices(host.platform, queryClient, {
    apiUrl: server.url,
    wsUrl: server.wsUrl,
    db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
    deviceId: () => "boris-laptop",
    binding: memoryBinding(server.url),
  });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
  );
  const group = server.control.seedChat({ type: "group", ownerId: anna.me.id, memberIds: [boris.me.id], title: "Друзья" });
  const paths = () => host.network.requests.map((r) => r.url.replace(server.url, "")).filter((p) => p !== "/v1/auth/refresh");
  return { server, anna, boris, group, wrapper, paths, network: host.network, queryClient };
}

describe("data hooks", () => {
  it("share one chat list between the list and a chat's summary", async () => {
    const { group, wrapper, paths } = await signedInPage();
    const { result } = renderHook(
      () => ({
        chats: useChats(),
        one: useDoriSummary(group.id),
        none: useDoriSummary(null),
        absent: useDoriSummary("01900000-0000-7000-8000-000000000000"),
      }),
      { wrapper },
    );
    expect(result.current.one).toBeUndefined();
    await waitFor(() => expect(result.current.chats.isSuccess).toBe(true));
    expect(result.current.chats.data?.map((c) => c.id)).toEqual([group.id]);
    expect(result.current.one).toMatchObject({ id: group.id, title: "Друзья" });
    expect(result.current.none).toBeUndefined();
    expect(result.current.absent).toBeUndefined();
    expect(paths()).toEqual(["/v1/chats"]);
  });

  it("read details only for a chat, and history and receipts by the chat", async () => {
    const { server, anna, group, wrapper, paths } = await signedInPage();
    server.control.seedMessage({ doriId: group.id, senderId: anna.me.id, body: "привет" });
    const { result, rerender } = renderHook(({ id }: { id: string | null }) => useDoriDetails(id), {
      wrapper,
      initialProps: { id: null as string | null },
    });
    expect(result.current.fetchStatus).toBe("idle");
    expect(paths()).toEqual([]);
    rerender({ id: group.id });
    await waitFor(() => expect(result.current.data).toMatchObject({ id: group.id, title: "Друзья" }));

    const history = renderHook(() => ({ messages: useMessages(group.id), receipts: useReceipts(group.id) }), { wrapper });
    await waitFor(() => expect(history.result.current.messages.isSuccess && history.result.current.receipts.isSuccess).toBe(true));
    expect(history.result.current.messages.data?.pages[0]?.items.map((m) => m.body)).toEqual(["привет"]);
    expect(history.result.current.messages.hasNextPage).toBe(false);
    expect(history.result.current.receipts.data).toHaveLength(2);
    expect(paths()).toEqual([
      `/v1/chats/${group.id}`,
      `/v1/chats/${group.id}/messages?limit=50`,
      `/v1/chats/${group.id}/receipts`,
    ]);
  });

  it("keep a chat's standing the same object while its messages come, and follow what the messages do not change", async () => {
    const { anna, boris, group, wrapper, queryClient } = await signedInPage();
    let renders = 0;
    const standing = renderHook(
      () => {
        renders += 1;
        return { summary: useDoriStanding(group.id), details: useDoriDetailsStanding(group.id).data };
      },
      { wrapper },
    );
    const unread = renderHook(() => useDoriUnread(group.id), { wrapper });
    await waitFor(() => expect(standing.result.current.summary !== undefined && standing.result.current.details !== undefined).toBe(true));
    const before = { ...standing.result.current, renders };
    expect(before.summary).toMatchObject({ id: group.id, title: "Друзья" });
    expect(before.summary).not.toHaveProperty("lastMessage");
    expect(before.details).not.toHaveProperty("unreadCount");

    // Each message changes the chat's last message and unread count, in the list and the details.
    for (let i = 1; i <= 3; i++) {
      const message = { ...bareMessage, id: `0190000${i}-0000-7000-8000-0000000000ff`, doriId: group.id, senderId: anna.me.id, body: `текст ${i}` };
      act(() => void applyIncomingToDori(queryClient, message, { meId: boris.me.id, countAsUnread: true }));
    }
    // Once the unread count has reached the screens, the standing has been offered the same changes.
    await waitFor(() => expect(unread.result.current).toBe(3));
    expect(standing.result.current.summary).toBe(before.summary);
    expect(standing.result.current.details).toBe(before.details);
    expect(renders).toBe(before.renders);

    act(() => void patchDori(queryClient, group.id, (chat) => ({ ...chat, title: "Старые друзья" })));
    await waitFor(() => expect(standing.result.current.summary).toMatchObject({ title: "Старые друзья" }));
    expect(standing.result.current.details).toMatchObject({ title: "Старые друзья" });
    expect(renders).toBeGreaterThan(before.renders);
  });

  it("ask for the presence of every avatar shown together in one request, and again for a changed id", async () => {
    const { anna, boris, server, wrapper, paths } = await signedInPage();
    const vera = seededAccount(server, "Вера");
    const presenceAsked = () =>
      paths()
        .filter((p) => p.startsWith("/v1/presence"))
        .map((p) => new URLSearchParams(p.split("?")[1]).get("userIds")!.split(","));

    const { result, rerender } = renderHook(
      ({ third }: { third: string | undefined }) => [usePresence(anna.me.id), usePresence(boris.me.id), usePresence(third)],
      { wrapper, initialProps: { third: undefined as string | undefined } },
    );
    await waitFor(() => expect(result.current[0]).toBeDefined());
    expect(result.current[0]).toMatchObject({ userId: anna.me.id, online: false });
    expect(result.current[2]).toBeUndefined();
    expect(presenceAsked()).toEqual([[anna.me.id, boris.me.id]]);

    rerender({ third: vera.me.id });
    await waitFor(() => expect(result.current[2]).toMatchObject({ userId: vera.me.id }));
    expect(presenceAsked()).toEqual([[anna.me.id, boris.me.id], [vera.me.id]]);

    // A realtime event is what keeps the entry current afterwards.
    useRealtime.getState().setPresence([{ userId: anna.me.id, online: true, lastSeenAt: null }]);
    await waitFor(() => expect(result.current[0]?.online).toBe(true));
  });

  it("keep presence as the events left it when the request fails", async () => {
    const { anna, server, wrapper, paths } = await signedInPage();
    useRealtime.getState().setPresence([{ userId: anna.me.id, online: true, lastSeenAt: null }]);
    server.control.failNext("users.presence", { kind: "status", status: 500, code: "internal", message: "boom" });
    const { result } = renderHook(() => usePresence(anna.me.id), { wrapper });
    await waitFor(() => expect(paths().some((p) => p.startsWith("/v1/presence"))).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(result.current).toEqual({ userId: anna.me.id, online: true, lastSeenAt: null });
  });

  describe("opening a chat", () => {
    const opening = () => {
      useOpeningReads();
      return useShownDori(useUi((state) => state.activeDoriId));
    };

    it("asks for its history, details and receipts once as it is chosen, and shows it when they are in", async () => {
      const { server, anna, group, wrapper, paths } = await signedInPage();
      server.control.seedMessage({ doriId: group.id, senderId: anna.me.id, body: "привет" });
      const { result } = renderHook(opening, { wrapper });
      act(() => useUi.getState().openDori(group.id));
      expect(result.current).toBeNull();
      await waitFor(() => expect(result.current).toBe(group.id));
      const chat = `/v1/chats/${group.id}`;
      expect([...paths()].sort()).toEqual([chat, `${chat}/messages?limit=50`, `${chat}/receipts`]);

      // The screen's own reads find them in the cache.
      const screen = renderHook(() => ({ history: useMessages(group.id), details: useDoriDetails(group.id), receipts: useReceipts(group.id) }), { wrapper });
      const { history, details, receipts } = screen.result.current;
      expect([history.isSuccess, details.isSuccess, receipts.isSuccess]).toEqual([true, true, true]);
      expect(history.data?.pages[0]?.items.map((m) => m.body)).toEqual(["привет"]);

      // Back to it later: shown at once; the history and receipts, kept current by the events,
      // are not asked again (the details are, once stale, as the screen itself would).
      act(() => useUi.getState().openDori(null));
      expect(result.current).toBeNull();
      act(() => useUi.getState().openDori(group.id));
      expect(result.current).toBe(group.id);
      expect(paths().filter((p) => p.startsWith(`${chat}/`))).toHaveLength(2);
    });

    it("shows a chat whose history is slow after the hold, with its skeletons", async () => {
      const { server, group, wrapper } = await signedInPage();
      server.control.delay("chats.history", 2_000);
      const { result } = renderHook(() => ({ shown: opening(), history: useMessages(group.id) }), { wrapper });
      const chosenAt = performance.now();
      act(() => useUi.getState().openDori(group.id));
      await waitFor(() => expect(result.current.shown).toBe(group.id));
      const held = performance.now() - chosenAt;
      expect(held).toBeGreaterThanOrEqual(OPENING_HOLD_MS - 5);
      expect(held).toBeLessThan(1_500);
      expect(result.current.history.isPending).toBe(true);
      server.control.clearSwitches();
    });
  });
});
