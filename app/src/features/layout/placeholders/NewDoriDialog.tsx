import type { PublicUser } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { keys } from "@/cache";
import { useDebounced } from "@/hooks/useDebounced";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Dialog } from "@/ui";

// Stand-ins for the new-chat dialog and its people search until their screen lands: the dialog
// opens and closes from the view store and shows its mode; the results list the users the
// server finds for the typed text.

export function NewDoriDialog() {
  const open = useUi((state) => state.newDoriOpen);
  const mode = useUi((state) => state.newDoriMode);
  const closeNewDori = useUi((state) => state.closeNewDori);
  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : closeNewDori())} title="Новый чат">
      <div className="px-6 pb-6 text-sm text-muted" data-mode={mode}>
        {mode}
      </div>
    </Dialog>
  );
}

export interface UserResultsProps {
  query: string;
  chosen?: readonly string[];
  excluded?: readonly string[];
  onPick: (user: PublicUser) => void;
}

export function UserResults({ query, excluded = [], onPick }: UserResultsProps) {
  const text = useDebounced(query.trim(), 300);
  const found = useQuery({
    queryKey: keys.search(text),
    queryFn: () => services().api.users.search(text),
    enabled: text.length >= 2,
    staleTime: 30_000,
    select: (answer) => answer?.users ?? [],
  });
  if (text.length < 2) return null;
  const users = (found.data ?? []).filter((user) => !excluded.includes(user.id));
  return (
    <ul className="flex flex-col px-2">
      {users.map((user) => (
        <li key={user.id}>
          <button
            type="button"
            onClick={() => onPick(user)}
            className="flex w-full flex-col rounded-control px-3 py-2 text-left hover:bg-surface-2"
          >
            <span className="text-fg">{user.displayName}</span>
            {user.username ? <span className="text-sm text-muted">@{user.username}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  );
}
