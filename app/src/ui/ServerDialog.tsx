import { AlertTriangle, Server } from "lucide-react";
import { useState, type FormEvent } from "react";
import { API_URL, DEFAULT_API_URL, changeApiUrl, validateApiUrl } from "@/lib/config";
import { isLocalNetworkHostname } from "@/lib/private-host";
import { Button } from "./Button";
import { Dialog } from "./Dialog";
import { Input } from "./Input";

/** Shown as the field's placeholder and in its error; a host reserved for examples. */
export const EXAMPLE_API_URL = "https://chat.example.com";

export const PLAIN_HTTP_WARNING =
  "Соединение не зашифровано: сообщения и токены входа пойдут по сети в открытом виде. Используйте https, если сервер не в вашей локальной сети.";

/** The host and port the page talks to; an address that is no URL is shown as it is. */
function shownHost(apiUrl: string): string {
  try {
    return new URL(apiUrl).host;
  } catch {
    return apiUrl;
  }
}

/** Plain http is refused nowhere, but outside the user's own network it exposes everything sent. */
function travelsUnencrypted(text: string): boolean {
  const origin = validateApiUrl(text);
  if (origin === null) return false;
  const url = new URL(origin);
  return url.protocol === "http:" && !isLocalNetworkHostname(url.hostname);
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export interface ServerButtonProps {
  /** Replaces the button's own small, subdued look. */
  className?: string;
}

/** Which server the page talks to, and a dialog to point it at another one (the page reloads). */
export function ServerButton({ className }: ServerButtonProps) {
  const [open, setOpen] = useState(false);
  // The typed text outlives the dialog: closing without saving keeps it for the next opening.
  const [text, setText] = useState(API_URL);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const change = (address: string | null) => {
    setBusy(true);
    // On success the page reloads; when storage refuses the change nothing happens and the
    // dialog stays as it is.
    changeApiUrl(address)
      .catch((failure: unknown) => setError(messageOf(failure)))
      .finally(() => setBusy(false));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const origin = validateApiUrl(text);
    if (origin === null) {
      setError(`Укажите адрес вида ${EXAMPLE_API_URL}`);
      return;
    }
    change(origin);
  };

  return (
    <>
      <button
        type="button"
        onClick={() => setOpen(true)}
        className={className ?? "inline-flex items-center gap-1.5 text-xs text-muted transition-colors hover:text-fg"}
      >
        <Server size={12} aria-hidden="true" />
        Сервер: {shownHost(API_URL)}
      </button>
      <Dialog open={open} onOpenChange={setOpen} title="Адрес сервера" description="Куда подключается приложение">
        <form className="flex flex-col gap-4 px-6 pb-6" onSubmit={submit} noValidate>
          <Input
            label="URL API"
            value={text}
            onChange={(event) => {
              setText(event.target.value);
              setError(null);
            }}
            placeholder={EXAMPLE_API_URL}
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            inputMode="url"
            hint="После смены адреса приложение перезапустится, понадобится войти заново"
            error={error}
          />
          {travelsUnencrypted(text) ? (
            <p
              role="status"
              className="flex gap-2 rounded-control bg-amber-400/15 px-3 py-2 text-[13px] text-amber-700 dark:text-amber-300"
            >
              <AlertTriangle size={16} aria-hidden="true" className="mt-px shrink-0" />
              {PLAIN_HTTP_WARNING}
            </p>
          ) : null}
          <div className="flex items-center justify-end gap-2">
            {API_URL !== DEFAULT_API_URL ? (
              <Button type="button" variant="ghost" disabled={busy} onClick={() => change(null)}>
                По умолчанию
              </Button>
            ) : null}
            <Button type="submit" loading={busy}>
              Сохранить
            </Button>
          </div>
        </form>
      </Dialog>
    </>
  );
}
