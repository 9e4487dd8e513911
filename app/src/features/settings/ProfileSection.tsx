import { BIO_MAX_LENGTH, DISPLAY_NAME_MAX_LENGTH, USERNAME_MAX_LENGTH } from "@vexo/shared/constants";
import { useQueryClient } from "@tanstack/react-query";
import { AtSign } from "lucide-react";
import { useState } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { AvatarPicker, Button, Input, toast } from "@/ui";
import { Section } from "./parts";

export function ProfileSection() {
  const me = useSession((state) => state.me);
  const queryClient = useQueryClient();
  const [displayName, setDisplayName] = useState(me?.displayName ?? "");
  const [username, setUsername] = useState(me?.username ?? "");
  const [bio, setBio] = useState(me?.bio ?? "");
  const [saving, setSaving] = useState(false);
  if (!me) return null;

  const changed = displayName !== me.displayName || username !== (me.username ?? "") || bio !== (me.bio ?? "");
  const canSave = changed && displayName.trim() !== "";

  const save = async () => {
    setSaving(true);
    try {
      const bioText = bio.trim();
      const updated = await services().api.me.update({
        displayName: displayName.trim(),
        username,
        bio: bioText === "" ? null : bioText,
      });
      if (updated) {
        useSession.getState().setMe(updated);
        queryClient.setQueryData(keys.me, updated);
      }
      toast("Профиль сохранён", "success");
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <Section title="Профиль" description="Так вас видят другие пользователи">
      <div className="flex items-center gap-4">
        <AvatarPicker name={displayName} />
        <div className="flex min-w-0 flex-col gap-0.5">
          <span className="truncate text-lg font-semibold text-fg">{displayName || "Без имени"}</span>
          <span className="text-sm text-muted tabular-nums" data-selectable="">
            {me.phone}
          </span>
        </div>
      </div>
      <Input label="Имя" value={displayName} maxLength={DISPLAY_NAME_MAX_LENGTH} onChange={(e) => setDisplayName(e.target.value)} />
      <Input
        label="Имя пользователя"
        value={username}
        maxLength={USERNAME_MAX_LENGTH}
        autoCapitalize="none"
        autoCorrect="off"
        spellCheck={false}
        leading={<AtSign size={16} aria-hidden="true" className="text-subtle" />}
        onChange={(e) => setUsername(e.target.value.trim())}
      />
      <Input
        label="О себе"
        value={bio}
        maxLength={BIO_MAX_LENGTH}
        hint={`${bio.length}/${BIO_MAX_LENGTH}`}
        onChange={(e) => setBio(e.target.value)}
      />
      <Button className="self-start" disabled={!canSave} loading={saving} onClick={() => void save()}>
        Сохранить
      </Button>
    </Section>
  );
}
