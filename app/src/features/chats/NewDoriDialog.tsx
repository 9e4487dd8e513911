import type { CreateDoriBodyInput, PublicUser } from "@vexo/shared";
import { GROUP_TITLE_MAX_LENGTH } from "@vexo/shared/constants";
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useUi, type NewDoriMode } from "@/stores/ui";
import { Button, Dialog, Input, Segmented, toast } from "@/ui";
import { NewChannelForm } from "./NewChannelForm";
import { SearchField, UserChips, UserResults, toggleUser } from "./UserResults";

export { UserResults, useUserSearch, UserChips } from "./UserResults";
export { MemberPicker } from "./MemberPicker";
export { LINK_NAME, isLinkName } from "./link-name";

const MODES: readonly { value: NewDoriMode; label: string }[] = [
  { value: "direct", label: "Личный" },
  { value: "group", label: "Группа" },
  { value: "channel", label: "Канал" },
];

/** The label of the group button: the count, the creator included, once anyone is chosen. */
export function createGroupLabel(chosen: number): string {
  return chosen > 0 ? `Создать группу · ${chosen + 1}` : "Создать группу";
}

/** The dialog's content; it exists only while the dialog is open, so each opening starts clean. */
function NewDoriForm() {
  const queryClient = useQueryClient();
  const mode = useUi((state) => state.newDoriMode);
  const [search, setSearch] = useState("");
  const [title, setTitle] = useState("");
  const [chosen, setChosen] = useState<PublicUser[]>([]);
  const [busy, setBusy] = useState(false);

  const create = async (body: CreateDoriBodyInput) => {
    if (busy) return;
    setBusy(true);
    try {
      const chat = await services().api.chats.create(body);
      if (chat === undefined) throw new Error("the server answered the new chat with nothing");
      void queryClient.invalidateQueries({ queryKey: keys.chats });
      const ui = useUi.getState();
      ui.openDori(chat.id);
      ui.closeNewDori();
    } catch (error) {
      toast(humanError(error), "error");
      setBusy(false);
    }
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-mode={mode}>
      <div className="px-6 pb-4">
        <Segmented label="Тип чата" value={mode} options={MODES} onChange={(next) => useUi.getState().openNewDori(next)} />
      </div>
      {mode === "channel" ? (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <NewChannelForm />
        </div>
      ) : (
        <>
          <div className="flex flex-col gap-3 px-6 pb-3">
            {mode === "group" ? (
              <>
                <Input
                  label="Название группы"
                  value={title}
                  maxLength={GROUP_TITLE_MAX_LENGTH}
                  placeholder="Например, «Команда vexo»"
                  onChange={(event) => setTitle(event.target.value)}
                />
                <UserChips users={chosen} onRemove={(user) => setChosen((list) => toggleUser(list, user))} />
              </>
            ) : null}
            <SearchField value={search} onChange={setSearch} />
          </div>
          {/* The results give way first when the window is low, so the create button stays in view. */}
          <div className="min-h-24 flex-[1_1_240px] overflow-y-auto">
            {mode === "group" ? (
              <UserResults query={search} chosen={chosen.map((u) => u.id)} onPick={(user) => setChosen((list) => toggleUser(list, user))} />
            ) : (
              <UserResults query={search} onPick={(user) => void create({ type: "direct", userId: user.id })} />
            )}
          </div>
          {mode === "group" ? (
            <div className="border-t border-line px-6 py-4">
              <Button
                block
                disabled={title.trim() === ""}
                loading={busy}
                onClick={() => void create({ type: "group", title: title.trim(), memberIds: chosen.map((u) => u.id) })}
              >
                {createGroupLabel(chosen.length)}
              </Button>
            </div>
          ) : null}
        </>
      )}
    </div>
  );
}

/** Starts a direct chat, or creates a group or a channel. */
export function NewDoriDialog() {
  const open = useUi((state) => state.newDoriOpen);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next) useUi.getState().closeNewDori();
      }}
      title="Новый чат"
    >
      <NewDoriForm />
    </Dialog>
  );
}
