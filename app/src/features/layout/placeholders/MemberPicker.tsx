import type { PublicUser } from "@vexo/shared";
import { useState } from "react";
import { humanError } from "@/lib/api-error";
import { Button, Dialog, Input, toast } from "@/ui";
import { UserResults } from "./NewDoriDialog";

// Stand-in for the new-chat dialog's member picker until its screen lands: a search over the
// people stand-in, the people chosen, and the add button that hands their ids to its owner.

export interface MemberPickerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  excluded: readonly string[];
  onConfirm: (userIds: string[]) => Promise<void>;
}

export function MemberPicker({ open, onOpenChange, excluded, onConfirm }: MemberPickerProps) {
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<PublicUser[]>([]);
  const [busy, setBusy] = useState(false);
  const toggle = (user: PublicUser) =>
    setChosen((list) => (list.some((u) => u.id === user.id) ? list.filter((u) => u.id !== user.id) : [...list, user]));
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
      <div className="flex flex-col gap-3 px-6 pb-6">
        <Input aria-label="Поиск людей" value={search} onChange={(event) => setSearch(event.target.value)} />
        <div className="text-sm text-muted">{chosen.map((user) => user.displayName).join(", ")}</div>
        <UserResults query={search} excluded={excluded} onPick={toggle} />
        <Button block disabled={chosen.length === 0} loading={busy} onClick={() => void confirm()}>
          {chosen.length > 0 ? `Добавить (${chosen.length})` : "Добавить"}
        </Button>
      </div>
    </Dialog>
  );
}
