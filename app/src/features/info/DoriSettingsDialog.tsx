import { DESCRIPTION_MAX_LENGTH, type DoriDetails } from "@vexo/shared";
import { GROUP_TITLE_MAX_LENGTH, USERNAME_MAX_LENGTH } from "@vexo/shared/constants";
import { useQueryClient } from "@tanstack/react-query";
import { Globe, Lock } from "lucide-react";
import { useState, type FormEvent, type ReactNode } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { Button, cn, Dialog, Input, Switch, toast } from "@/ui";
import { formOf, linkInvalid, settingsDiff, type SettingsForm } from "./settings-diff";

export const LINK_ERROR = "Латиница, цифры и _, 5–32 символа";
/** Shown while a public channel's link is still empty, so the disabled button has a reason. */
export const LINK_NEEDED = "Публичному каналу нужна ссылка";

function Choice({ pressed, icon, children, onPress }: { pressed: boolean; icon: ReactNode; children: ReactNode; onPress: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onClick={onPress}
      className={cn(
        "flex flex-1 items-center justify-center gap-2 rounded-control border px-3 py-2.5 text-sm font-semibold transition-colors",
        pressed ? "border-transparent bg-accent-soft text-accent ring-2 ring-[var(--ring)]" : "border-line-strong text-fg hover:bg-surface-2",
      )}
    >
      {icon}
      {children}
    </button>
  );
}

function SwitchRow({ title, text, checked, onChange }: { title: string; text: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex items-center gap-3 px-4 py-3">
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="text-[15px] text-fg">{title}</span>
        <span className="text-xs text-muted">{text}</span>
      </div>
      <Switch label={title} checked={checked} onCheckedChange={onChange} />
    </div>
  );
}

export interface DoriSettingsDialogProps {
  details: DoriDetails;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** Title, description and reactions of a group or channel; a channel's visibility, link and signatures. */
export function DoriSettingsDialog({ details, open, onOpenChange }: DoriSettingsDialogProps) {
  const queryClient = useQueryClient();
  const [form, setForm] = useState<SettingsForm>(() => formOf(details));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const channel = details.type === "channel";
  const set = (change: Partial<SettingsForm>) => setForm((current) => ({ ...current, ...change }));
  const linkWrong = linkInvalid(details.type, form);
  const ready = form.title.trim() !== "" && !linkWrong;

  const save = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready || saving) return;
    setSaving(true);
    setError(null);
    const body = settingsDiff(details, form);
    try {
      if (Object.keys(body).length === 0) {
        onOpenChange(false);
        return;
      }
      const answer = await services().api.chats.update(details.id, body);
      if (answer) queryClient.setQueryData(keys.dori(details.id), answer);
      void queryClient.invalidateQueries({ queryKey: keys.chats });
      toast("Сохранено", "success");
      onOpenChange(false);
    } catch (failure) {
      setError(humanError(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={channel ? "Настройки канала" : "Настройки группы"}>
      <form className="flex flex-col gap-4 overflow-y-auto px-6 pb-6" onSubmit={(event) => void save(event)} noValidate>
        <Input label="Название" value={form.title} maxLength={GROUP_TITLE_MAX_LENGTH} onChange={(event) => set({ title: event.target.value })} />
        <label className="flex flex-col gap-1.5">
          <span className="text-[13px] font-medium text-muted">Описание</span>
          <textarea
            rows={3}
            value={form.description}
            maxLength={DESCRIPTION_MAX_LENGTH}
            onChange={(event) => set({ description: event.target.value })}
            className={cn(
              "resize-none rounded-control border border-line-strong bg-surface px-3.5 py-3 text-[15px] text-fg outline-none",
              "placeholder:text-subtle focus:border-transparent focus:ring-2 focus:ring-[var(--ring)]",
            )}
          />
        </label>
        {channel ? (
          <div className="flex gap-2">
            <Choice pressed={form.isPublic} icon={<Globe size={16} />} onPress={() => set({ isPublic: true })}>
              Публичный
            </Choice>
            <Choice pressed={!form.isPublic} icon={<Lock size={16} />} onPress={() => set({ isPublic: false })}>
              Приватный
            </Choice>
          </div>
        ) : null}
        {channel && form.isPublic ? (
          <Input
            label="Публичная ссылка"
            value={form.link}
            maxLength={USERNAME_MAX_LENGTH}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => set({ link: event.target.value.replace(/\s/g, "") })}
            leading={<span className="shrink-0 text-[15px] text-subtle select-none">/c/</span>}
            error={form.link === "" ? LINK_NEEDED : linkWrong ? LINK_ERROR : undefined}
          />
        ) : null}
        <div className="divide-y divide-line overflow-hidden rounded-card bg-surface-2/60">
          {channel ? (
            <SwitchRow
              title="Подписывать сообщения"
              text="Под постом видно, кто из админов его написал"
              checked={form.signMessages}
              onChange={(signMessages) => set({ signMessages })}
            />
          ) : null}
          <SwitchRow
            title="Реакции"
            text={channel ? "Подписчики могут ставить реакции на посты" : "Участники могут ставить реакции"}
            checked={form.reactionsEnabled}
            onChange={(reactionsEnabled) => set({ reactionsEnabled })}
          />
        </div>
        {error !== null ? (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        ) : null}
        <Button type="submit" block disabled={!ready} loading={saving}>
          Сохранить
        </Button>
      </form>
    </Dialog>
  );
}
