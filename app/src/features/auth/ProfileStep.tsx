import { DISPLAY_NAME_MAX_LENGTH, USERNAME_MAX_LENGTH, type Me } from "@vexo/shared";
import { Check, X } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { AvatarPicker, Button, Input, Spinner } from "@/ui";
import { answered } from "./answered";
import { StepTitle } from "./parts";
import { availability, wellFormed, type Availability, type CheckedName } from "./username";

export const USERNAME_CHECK_DELAY_MS = 400;

const HINTS: Partial<Record<Availability, string>> = {
  idle: "Латиница, цифры и _, от 5 символов",
  checking: "Проверяем…",
  free: "Отличное имя — свободно",
};

export function ProfileStep({ onSaved }: { onSaved: (me: Me) => void }) {
  const me = useSession((state) => state.me);
  const [displayName, setDisplayName] = useState(me?.displayName ?? "");
  const [username, setUsername] = useState(me?.username ?? "");
  const [checked, setChecked] = useState<CheckedName | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const current = useRef(username);
  current.current = username;

  useEffect(() => {
    if (username === "" || !wellFormed(username)) return;
    const timer = setTimeout(() => {
      const asked = username;
      services()
        .api.me.usernameAvailable(asked)
        .then(
          (answer) => answer?.available ?? null,
          () => null,
        )
        .then((available) => {
          // An answer for a name that has since changed tells nothing about the name shown.
          if (current.current === asked) setChecked({ name: asked, available });
        });
    }, USERNAME_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [username]);

  const state = availability(username, checked);
  const ready = displayName.trim() !== "" && state === "free";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || saving) return;
    setSaving(true);
    setError(null);
    try {
      const updated = answered(await services().api.me.update({ displayName: displayName.trim(), username }), "profile");
      onSaved(updated);
    } catch (failure) {
      setError(humanError(failure));
      setSaving(false);
    }
  };

  const usernameError =
    state === "taken" ? "Это имя уже занято" : state === "invalid" && username.length >= 2 ? "Латиница, цифры и _, 5–32 символа, начинается с буквы" : undefined;

  return (
    <form className="flex flex-col gap-5" onSubmit={submit} noValidate>
      <div className="flex flex-col items-center gap-4 text-center">
        <AvatarPicker name={displayName} />
        <StepTitle title="Расскажите о себе" line="Так вас увидят друзья в vexo chat" />
      </div>
      <Input
        label="Имя"
        placeholder="Как вас зовут?"
        autoFocus
        maxLength={DISPLAY_NAME_MAX_LENGTH}
        value={displayName}
        onChange={(event) => setDisplayName(event.target.value)}
      />
      <Input
        label="Имя пользователя"
        placeholder="username"
        maxLength={USERNAME_MAX_LENGTH}
        autoCapitalize="none"
        autoComplete="off"
        autoCorrect="off"
        spellCheck={false}
        value={username}
        onChange={(event) => setUsername(event.target.value.trim())}
        leading={<span className="text-[15px] font-medium text-muted">@</span>}
        trailing={
          state === "checking" ? (
            <Spinner size={16} label="Проверяем…" />
          ) : state === "free" ? (
            <Check size={18} aria-label="Свободно" className="text-success" />
          ) : state === "taken" ? (
            <X size={18} aria-label="Занято" className="text-danger" />
          ) : null
        }
        hint={HINTS[state]}
        error={usernameError}
      />
      {error ? (
        <p role="alert" className="text-center text-sm text-danger">
          {error}
        </p>
      ) : null}
      <Button type="submit" size="lg" block loading={saving} disabled={!ready}>
        Готово
      </Button>
    </form>
  );
}

