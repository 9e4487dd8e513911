import type { PublicUser } from "@vexo/shared";
import { useState } from "react";
import { humanError } from "@/lib/api-error";
import { Button, Dialog, toast } from "@/ui";
import { SearchField, UserChips, UserResults, toggleUser } from "./UserResults";

export interface MemberPickerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** People already in the chat, left out of the results. */
  excluded: readonly string[];
  onConfirm: (userIds: string[]) => Promise<void>;
}

/**
 * Picks people to add to a chat. What was typed and chosen stays while its owner stays shown,
 * also when the picker is closed without adding; a successful add clears it.
 */
export function MemberPicker({ open, onOpenChange, excluded, onConfirm }: MemberPickerProps) {
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<PublicUser[]>([]);
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    if (chosen.length === 0 || busy) return;
    setBusy(true);
    try {
      await onConfirm(chosen.map((user) => user.id));
      setChosen([]);
      setSearch("");
      onOpenChange(false);
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Добавить участников">
      <div className="flex min-h-0 flex-1 flex-col">
        <div className="flex flex-col gap-3 px-6 pb-3">
          <UserChips users={chosen} onRemove={(user) => setChosen((list) => toggleUser(list, user))} />
          <SearchField value={search} onChange={setSearch} />
        </div>
        <div className="min-h-[240px] flex-1 overflow-y-auto">
          <UserResults
            query={search}
            chosen={chosen.map((user) => user.id)}
            excluded={excluded}
            onPick={(user) => setChosen((list) => toggleUser(list, user))}
          />
        </div>
        <div className="border-t border-line px-6 py-4">
          <Button block disabled={chosen.length === 0} loading={busy} onClick={() => void confirm()}>
            {chosen.length > 0 ? `Добавить (${chosen.length})` : "Добавить"}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
