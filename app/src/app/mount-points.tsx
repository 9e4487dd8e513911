import { Conversation, NoDoriSelected } from "@/features/conversation";
import { useChats } from "@/hooks/data";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { useUi } from "@/stores/ui";

// Where the sign-in wizard, the application frame and the server-address button mount. Each
// stand-in shows only enough for the page to be usable while its screen is being built.

export function AuthFlow() {
  const status = useSession((state) => state.status);
  return <div className="aurora min-h-screen" data-testid="auth-flow" data-status={status} />;
}

export function AppShell() {
  const realtime = useRealtime((state) => state.status);
  const active = useUi((state) => state.activeDoriId);
  return (
    <div className="flex h-screen" data-testid="app-shell" data-realtime={realtime}>
      <ChatButtons />
      <main className="flex min-w-0 flex-1">{active ? <Conversation key={active} doriId={active} /> : <NoDoriSelected />}</main>
    </div>
  );
}

/** Every chat as a button that opens it, until the chat list is in. */
function ChatButtons() {
  const chats = useChats();
  const openDori = useUi((state) => state.openDori);
  return (
    <nav aria-label="Чаты" className="flex w-64 shrink-0 flex-col overflow-y-auto border-r border-line bg-surface p-2">
      {(chats.data ?? []).map((chat) => (
        <button
          key={chat.id}
          type="button"
          data-chat-id={chat.id}
          onClick={() => openDori(chat.id)}
          className="truncate rounded-control px-3 py-2 text-left text-sm font-medium text-fg hover:bg-surface-2"
        >
          {chat.title}
        </button>
      ))}
    </nav>
  );
}

export function ServerButtonSlot() {
  return null;
}
