import type { DoriSummary, Message } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { createRoot, type Root } from "react-dom/client";
import { keys } from "@/cache";
import { Sidebar } from "@/features/chats/Sidebar";
import { createServices } from "@/lib/services";
import type { HttpRequest, HttpResponse } from "@/platform";
import { createNativePlatform } from "@/platform/native";
import { useSession } from "@/stores/session";
import { TooltipProvider } from "@/ui";

// The chat list of the page, bundled and run in the host's page by the chat-list benchmark: a
// list of thousands of chats put into the query cache, timed to its paint and scrolled from end
// to end, frame by frame.

const ME = "01900000-0000-7000-8000-000000000001";

function hex(n: number, width: number) {
  return n.toString(16).padStart(width, "0");
}

/** A varied list: direct chats, groups and channels, some pinned, unread, muted or marked. */
function chatsOf(count: number): DoriSummary[] {
  const base = Date.parse("2024-05-01T10:00:00Z");
  return Array.from({ length: count }, (_, i) => {
    const id = `01900000-0000-7000-8000-${hex(0x100000 + i, 12)}`;
    const type = (["direct", "group", "channel"] as const)[i % 3]!;
    const at = new Date(base - i * 97_000).toISOString();
    const last: Message = {
      ...(fixtures.message as Message),
      id: `01900000-0001-7000-8000-${hex(i, 12)}`,
      doriId: id,
      senderId: i % 4 === 0 ? ME : fixtures.publicUser.id,
      body: `Сообщение номер ${i}: ${"текст ".repeat(i % 7)}`,
      attachments: i % 11 === 0 ? fixtures.message.attachments : [],
      kind: i % 11 === 0 ? "media" : "text",
      createdAt: at,
    };
    return {
      ...(fixtures.doriSummary as DoriSummary),
      id,
      type,
      title: type === "direct" ? `Собеседник ${i}` : type === "group" ? `Группа ${i}` : `Канал ${i}`,
      peer: type === "direct" ? { ...fixtures.publicUser, id: `01900000-0002-7000-8000-${hex(i, 12)}`, displayName: `Собеседник ${i}` } : null,
      isE2ee: false,
      pinnedAt: i < 5 ? at : null,
      archivedAt: null,
      mutedUntil: i % 13 === 0 ? "2099-01-01T00:00:00.000Z" : null,
      markedUnread: i % 17 === 0,
      unreadCount: i % 5 === 0 ? i % 40 : 0,
      lastMessage: last,
      lastMessageAt: at,
      createdAt: at,
    };
  });
}

async function http(request: HttpRequest): Promise<HttpResponse> {
  const path = new URL(request.url).pathname;
  // The list itself arrives only through the cache: its own fetch never answers.
  if (path === "/v1/chats") return new Promise<never>(() => {});
  return { status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify({ presence: [] }) };
}

const nextFrame = () => new Promise<number>((done) => requestAnimationFrame(done));
/** Resolves after the frame that follows has been painted. */
const painted = () => new Promise<number>((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0)));

const errors: string[] = [];
window.addEventListener("error", (event) => errors.push(String(event.message)));
const consoleError = console.error.bind(console);
console.error = (...args: unknown[]) => {
  errors.push(args.map(String).join(" ").slice(0, 500));
  consoleError(...args);
};

let root: Root | null = null;
let queryClient: QueryClient;

declare global {
  interface Window {
    chatListBench: {
      setUp(): void;
      /** Mounts the list empty, then puts the chats in the cache: milliseconds to the painted list. */
      paint(count: number): Promise<{ ms: number; rows: number }>;
      /**
       * Scrolls from the top to the end, `step` pixels a frame: the frame count, the median and
       * longest frame, and how many frames took over 50 ms with the numbers of the first twelve.
       * A machine too slow to reach the end within `budgetMs` stops there and says how far.
       */
      scroll(
        step: number,
        budgetMs: number,
      ): Promise<{ longestMs: number; medianMs: number; frames: number; over50: number; slowAt: number[]; scrolledPx: number; heightPx: number }>;
      /**
       * Every row's markup as the list draws it, by its place in the list: the list is paged
       * through a view at a time and each row kept as it is first drawn; it ends at the top again.
       */
      captureRows(): Promise<string[]>;
      unmount(): void;
    };
  }
}

window.chatListBench = {
  setUp() {
    queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
    const built = createServices({ ...createNativePlatform(), http }, queryClient, { apiUrl: "http://127.0.0.1:9" });
    // Presence is asked for the peers on screen; the answer is at hand, as on a near server.
    built.api.users.presence = async () => ({ presence: [] });
    useSession.setState({ status: "ready", me: { ...fixtures.me, id: ME } });
  },

  async paint(count) {
    // The list is drawn over the page's plain background, as in the messenger's layout. The
    // page's own screen (the signed-out welcome, three radial gradients over the whole window)
    // stays out of it: drawn under the list, it was painted again with every frame of the
    // scroll, 7–10 ms of the web process a frame that the messenger never pays.
    const page = document.getElementById("root");
    if (page !== null) page.style.display = "none";
    const host = document.createElement("div");
    host.id = "chat-list-bench";
    host.style.cssText = "position:fixed;inset:0;z-index:100;width:340px";
    document.body.append(host);
    root = createRoot(host);
    root.render(
      <QueryClientProvider client={queryClient}>
        <TooltipProvider>
          <Sidebar className="h-full" />
        </TooltipProvider>
      </QueryClientProvider>,
    );
    await painted();
    const chats = chatsOf(count);
    const start = performance.now();
    queryClient.setQueryData(keys.chats, { chats });
    while (document.querySelector(`#chat-list-bench [data-count="${count}"]`) === null) {
      if (performance.now() - start > 20_000) throw new Error(`the list did not appear: ${errors.join(" | ") || "no error seen"}`);
      await nextFrame();
    }
    const end = await painted();
    return { ms: end - start, rows: document.querySelectorAll("#chat-list-bench [data-chat-id]").length };
  },

  async scroll(step, budgetMs) {
    const scroller = document.querySelector<HTMLElement>('#chat-list-bench [data-part="scroller"]');
    if (!scroller) throw new Error("no list to scroll");
    scroller.scrollTop = 0;
    await nextFrame();
    let last = await nextFrame();
    let longestMs = 0;
    let frames = 0;
    let over50 = 0;
    // Which frames were slow tells a cold start, a boundary of the list or a pause of the
    // collector from the machine's own hiccups.
    const slowAt: number[] = [];
    const times: number[] = [];
    let stuck = 0;
    const began = performance.now();
    while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 && performance.now() - began < budgetMs) {
      const from = scroller.scrollTop;
      scroller.scrollTop = from + step;
      stuck = scroller.scrollTop === from ? stuck + 1 : 0;
      if (stuck > 30) throw new Error(`the list stopped scrolling at ${from} of ${scroller.scrollHeight} (view ${scroller.clientHeight})`);
      const now = await nextFrame();
      const frame = now - last;
      last = now;
      frames += 1;
      longestMs = Math.max(longestMs, frame);
      times.push(frame);
      if (frame > 50) {
        over50 += 1;
        if (slowAt.length < 12) slowAt.push(frames - 1);
      }
    }
    times.sort((a, b) => a - b);
    const medianMs = times[Math.floor(times.length / 2)] ?? 0;
    return { longestMs, medianMs, frames, over50, slowAt, scrolledPx: scroller.scrollTop + scroller.clientHeight, heightPx: scroller.scrollHeight };
  },

  async captureRows() {
    const scroller = document.querySelector<HTMLElement>('#chat-list-bench [data-part="scroller"]');
    const list = document.querySelector<HTMLElement>('#chat-list-bench [aria-label="Список чатов"]');
    if (!scroller || !list) throw new Error("no list to capture");
    const count = Number(list.dataset.count);
    const rows: string[] = [];
    let kept = 0;
    scroller.scrollTop = 0;
    for (;;) {
      // The scroll tells the list at the next frame; the rows it then draws are painted in the one after.
      await painted();
      await painted();
      for (const row of list.children) {
        const index = row.querySelector("[data-row]")?.getAttribute("data-row");
        if (index === null || index === undefined || rows[Number(index)] !== undefined) continue;
        rows[Number(index)] = row.outerHTML;
        kept += 1;
      }
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
      scroller.scrollTop += scroller.clientHeight;
    }
    scroller.scrollTop = 0;
    await painted();
    if (kept !== count) throw new Error(`captured ${kept} rows of ${count}`);
    return rows;
  },

  unmount() {
    root?.unmount();
    root = null;
    document.getElementById("chat-list-bench")?.remove();
    document.getElementById("root")?.style.removeProperty("display");
    queryClient.removeQueries({ queryKey: keys.chats });
  },
};
