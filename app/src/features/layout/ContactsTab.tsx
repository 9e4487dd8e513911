import type { PublicUser } from "@vexo/shared";
import { useQueryClient } from "@tanstack/react-query";
import { Search } from "lucide-react";
import { useState } from "react";
import { keys } from "@/cache";
import { answered } from "@/hooks/data";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Input, toast } from "@/ui";
import { UserResults } from "./panes";

/** The phone layout's people search: picking someone opens the direct chat with them. */
export function ContactsTab() {
  const [text, setText] = useState("");
  const queryClient = useQueryClient();

  const pick = async (user: PublicUser) => {
    try {
      const chat = answered(await services().api.chats.create({ type: "direct", userId: user.id }), "the direct chat");
      void queryClient.invalidateQueries({ queryKey: keys.chats });
      useUi.getState().openDori(chat.id);
    } catch (error) {
      toast(humanError(error), "error");
    }
  };

  return (
    <div className="flex h-full flex-col">
      <header className="flex h-[60px] shrink-0 items-center px-4 text-lg font-semibold text-fg" data-vexo-drag-region="">
        Контакты
      </header>
      <div className="px-4 pb-3">
        <Input
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder="Имя, @username или телефон"
          aria-label="Поиск людей"
          leading={<Search size={16} aria-hidden="true" className="text-subtle" />}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <UserResults query={text} onPick={(user) => void pick(user)} />
      </div>
    </div>
  );
}
