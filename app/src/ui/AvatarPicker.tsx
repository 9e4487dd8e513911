import { Camera, Trash2 } from "lucide-react";
import { useRef, useState, type ChangeEvent } from "react";
import { Avatar } from "./Avatar";
import { avatarServices } from "./avatarServices";
import { Spinner } from "./Spinner";
import { toast } from "./toast";

const ACCEPTED = "image/png,image/jpeg,image/webp,image/gif";

export interface AvatarPickerProps {
  name?: string;
}

/** The signed-in user's own avatar with upload and removal; nothing while signed out. */
export function AvatarPicker({ name }: AvatarPickerProps) {
  const services = avatarServices();
  const account = services.useAccount();
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);

  if (!account) return null;

  const run = async (operation: () => Promise<Parameters<typeof services.applyAccount>[0]>) => {
    setBusy(true);
    try {
      services.applyAccount(await operation());
    } catch (error) {
      toast(services.errorText(error), "error");
    } finally {
      setBusy(false);
    }
  };

  const onChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset so that choosing the same file again fires another change.
    event.target.value = "";
    if (!file) return;
    if (!file.type.startsWith("image/")) {
      toast("Выберите изображение", "error");
      return;
    }
    void run(() => services.uploadAvatar(file));
  };

  return (
    <div className="flex flex-col items-center gap-2">
      <div className="relative">
        <Avatar id={account.id} name={name || "?"} src={account.avatarUrl} size="xl" />
        <button
          type="button"
          aria-label="Загрузить фото"
          disabled={busy}
          onClick={() => input.current?.click()}
          className="bg-accent-gradient absolute -right-1 -bottom-1 flex size-9 items-center justify-center rounded-full text-white ring-4 ring-surface disabled:cursor-not-allowed"
        >
          {busy ? <Spinner size={16} /> : <Camera size={16} aria-hidden="true" />}
        </button>
        <input ref={input} type="file" accept={ACCEPTED} hidden onChange={onChosen} />
      </div>
      {account.avatarUrl ? (
        <button
          type="button"
          disabled={busy}
          onClick={() => void run(services.removeAvatar)}
          className="inline-flex items-center gap-1 text-xs text-muted transition-colors hover:text-danger"
        >
          <Trash2 size={12} aria-hidden="true" />
          Удалить фото
        </button>
      ) : null}
    </div>
  );
}
