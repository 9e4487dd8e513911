import { DESCRIPTION_MAX_LENGTH } from "@vexo/shared";
import { GROUP_TITLE_MAX_LENGTH, USERNAME_MAX_LENGTH } from "@vexo/shared/constants";
import { useQueryClient } from "@tanstack/react-query";
import { Globe, Lock } from "lucide-react";
import { useState, type FormEvent, type ReactNode } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useUi } from "@/stores/ui";
import { Button, Input, cn, toast } from "@/ui";
import { LINK_NAME_ERROR, PUBLIC_WEB_HOST, isLinkName } from "./link-name";

function Choice({ pressed, title, text, icon, onPress }: { pressed: boolean; title: string; text: string; icon: ReactNode; onPress: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onPress}
      className={cn(
        "flex flex-1 items-start gap-2.5 rounded-control border px-3 py-2.5 text-left transition-colors",
        pressed ? "border-transparent bg-accent-soft ring-2 ring-[var(--ring)]" : "border-line-strong hover:bg-surface-2",
      )}
    >
      <span className={cn("mt-0.5 shrink-0", pressed ? "text-accent" : "text-muted")}>{icon}</span>
      <span className="flex flex-col">
        <span className="text-sm font-semibold text-fg">{title}</span>
        <span className="text-xs text-muted">{text}</span>
      </span>
    </button>
  );
}

/** A new channel: its title and description, public with a link name or private by invitation. */
export function NewChannelForm() {
  const queryClient = useQueryClient();
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [isPublic, setPublic] = useState(true);
  const [link, setLink] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const linkWrong = link !== "" && !isLinkName(link);
  const ready = title.trim() !== "" && (!isPublic || isLinkName(link));

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready || busy) return;
    setError(null);
    setBusy(true);
    const about = description.trim();
    try {
      const chat = await services().api.chats.create({
        type: "channel",
        title: title.trim(),
        ...(about !== "" ? { description: about } : {}),
        isPublic,
        ...(isPublic ? { username: link } : {}),
      });
      if (chat === undefined) throw new Error("the server answered the new channel with nothing");
      void queryClient.invalidateQueries({ queryKey: keys.chats });
      toast("Канал создан", "success");
      const ui = useUi.getState();
      ui.openDori(chat.id);
      ui.closeNewDori();
    } catch (failure) {
      setError(humanError(failure));
      setBusy(false);
    }
  };

  return (
    <form className="flex flex-col gap-4 px-6 pb-6" onSubmit={(event) => void submit(event)} noValidate>
      <Input
        label="Название канала"
        autoFocus
        value={title}
        maxLength={GROUP_TITLE_MAX_LENGTH}
        placeholder="Например, «Новости vexo»"
        onChange={(event) => setTitle(event.target.value)}
      />
      <label className="flex flex-col gap-1.5">
        <span className="text-[13px] font-medium text-muted">Описание</span>
        <textarea
          rows={3}
          value={description}
          maxLength={DESCRIPTION_MAX_LENGTH}
          placeholder="О чём канал и для кого он"
          onChange={(event) => setDescription(event.target.value)}
          className={cn(
            "resize-none rounded-control border border-line-strong bg-surface px-3.5 py-3 text-[15px] text-fg outline-none",
            "placeholder:text-subtle focus:border-transparent focus:ring-2 focus:ring-[var(--ring)]",
          )}
        />
      </label>
      <div className="flex gap-2">
        <Choice
          pressed={isPublic}
          title="Публичный"
          text="Найдут в поиске, вступить может любой"
          icon={<Globe size={16} />}
          onPress={() => setPublic(true)}
        />
        <Choice
          pressed={!isPublic}
          title="Приватный"
          text="Вступают только по ссылке-приглашению"
          icon={<Lock size={16} />}
          onPress={() => setPublic(false)}
        />
      </div>
      {isPublic ? (
        <Input
          label="Ссылка"
          value={link}
          maxLength={USERNAME_MAX_LENGTH}
          placeholder="vexo_news"
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setLink(event.target.value.replace(/\s/g, ""))}
          leading={<span className="shrink-0 text-[15px] text-subtle select-none">{PUBLIC_WEB_HOST}/c/</span>}
          error={linkWrong ? LINK_NAME_ERROR : undefined}
        />
      ) : null}
      {error !== null ? (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      ) : null}
      <Button type="submit" block disabled={!ready} loading={busy}>
        Создать канал
      </Button>
    </form>
  );
}
