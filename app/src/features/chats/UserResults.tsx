import type { PublicUser } from "@vexo/shared";
import { useQuery } from "@tanstack/react-query";
import { CircleCheck, Search, X } from "lucide-react";
import { forwardRef } from "react";
import { keys } from "@/cache";
import { useDebounced } from "@/hooks/useDebounced";
import { services } from "@/lib/services";
import { Avatar, EmptyState, Input, Spinner, cn } from "@/ui";
import { SearchFailure } from "./SearchFailure";
import { SEARCH_DEBOUNCE_MS, SEARCH_MIN_LENGTH } from "./search-query";

const selectUsers = (answer: { users: PublicUser[] } | undefined) => answer?.users ?? [];

/** People the server finds for a text, asked once it has stayed unchanged for a moment. */
export function useUserSearch(query: string) {
  const text = useDebounced(query.trim(), SEARCH_DEBOUNCE_MS);
  return useQuery({
    queryKey: keys.search(text),
    queryFn: () => services().api.users.search(text),
    enabled: text.length >= SEARCH_MIN_LENGTH,
    staleTime: 30_000,
    select: selectUsers,
  });
}

/** The people search field, focused when it appears. */
export const SearchField = forwardRef<HTMLInputElement, { value: string; onChange: (text: string) => void }>(
  function SearchField({ value, onChange }, ref) {
    return (
      <Input
        ref={ref}
        autoFocus
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder="Имя, @username или номер телефона"
        aria-label="Поиск людей"
        leading={<Search size={16} aria-hidden="true" className="shrink-0 text-subtle" />}
      />
    );
  },
);

export interface UserResultsProps {
  query: string;
  /** With chosen ids each row is a toggle showing whether it is chosen. */
  chosen?: readonly string[];
  excluded?: readonly string[];
  onPick: (user: PublicUser) => void;
}

/** Who the people search finds, or what stands in for them while there is nothing to show. */
export function UserResults({ query, chosen, excluded = [], onPick }: UserResultsProps) {
  const found = useUserSearch(query);
  if (query.trim().length < SEARCH_MIN_LENGTH) {
    return (
      <EmptyState
        icon={<Search size={26} />}
        title="Найдите собеседника"
        text="Введите имя, @username или номер телефона в международном формате"
      />
    );
  }
  if (found.isFetching && found.data === undefined) {
    return (
      <div className="flex justify-center py-8">
        <Spinner />
      </div>
    );
  }
  if (found.isError && found.data === undefined) return <SearchFailure error={found.error} onRetry={() => void found.refetch()} />;
  const users = (found.data ?? []).filter((user) => !excluded.includes(user.id));
  if (users.length === 0) return <EmptyState icon={<Search size={26} />} title="Никого не нашли" />;
  return (
    <ul aria-label="Найденные люди" className="flex flex-col px-3 pb-2">
      {users.map((user) => {
        const picked = chosen?.includes(user.id) ?? false;
        return (
          <li key={user.id}>
            <button
              type="button"
              aria-pressed={chosen ? picked : undefined}
              onClick={() => onPick(user)}
              data-user-id={user.id}
              className={cn(
                "flex w-full items-center gap-3 rounded-control px-2.5 py-2 text-left",
                picked ? "bg-accent-soft" : "hover:bg-surface-2",
              )}
            >
              <Avatar id={user.id} name={user.displayName} src={user.avatarUrl} size="sm" deleted={user.deleted} />
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate font-medium text-fg">{user.displayName}</span>
                {user.username ? <span className="truncate text-sm text-muted">@{user.username}</span> : null}
              </span>
              {chosen ? (
                <CircleCheck
                  size={20}
                  aria-hidden="true"
                  className={cn("shrink-0 transition-opacity", picked ? "text-accent opacity-100" : "text-subtle opacity-40")}
                />
              ) : null}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

/** The chosen people, each with a cross that takes them off the list. */
export function UserChips({ users, onRemove }: { users: readonly PublicUser[]; onRemove: (user: PublicUser) => void }) {
  if (users.length === 0) return null;
  return (
    <ul aria-label="Выбранные" className="flex flex-wrap gap-1.5">
      {users.map((user) => (
        <li key={user.id}>
          <button
            type="button"
            aria-label={`Убрать ${user.displayName}`}
            onClick={() => onRemove(user)}
            className="flex items-center gap-1.5 rounded-full bg-accent-soft py-0.5 pr-2 pl-0.5 text-sm text-accent hover:brightness-95"
          >
            <Avatar id={user.id} name={user.displayName} src={user.avatarUrl} size="xs" />
            <span className="max-w-[140px] truncate">{user.displayName}</span>
            <X size={14} aria-hidden="true" />
          </button>
        </li>
      ))}
    </ul>
  );
}

/** Adds a user to the chosen ones, or takes them off when already there; order of picking kept. */
export function toggleUser(chosen: readonly PublicUser[], user: PublicUser): PublicUser[] {
  return chosen.some((u) => u.id === user.id) ? chosen.filter((u) => u.id !== user.id) : [...chosen, user];
}
