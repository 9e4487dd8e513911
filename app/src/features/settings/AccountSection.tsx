import { useQueryClient } from "@tanstack/react-query";
import { KeyRound, LogOut, Mail, Trash2 } from "lucide-react";
import { useState } from "react";
import { keys } from "@/cache";
import { startGoogleSignIn } from "@/features/auth/google";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { Button, Input, toast } from "@/ui";
import { Card, IconTile, Section } from "./parts";

const EMAIL_SHAPE = /^\S+@\S+\.\S+$/;
export const DELETE_WORD = "УДАЛИТЬ";

export const looksLikeEmail = (text: string) => EMAIL_SHAPE.test(text.trim());
export const confirmsDeletion = (text: string) => text.trim().toUpperCase() === DELETE_WORD;

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" width={18} height={18} aria-hidden="true">
      <path fill="#4285F4" d="M23.5 12.3c0-.8-.1-1.6-.2-2.3H12v4.5h6.5a5.6 5.6 0 0 1-2.4 3.6v3h3.9c2.2-2.1 3.5-5.1 3.5-8.8z" />
      <path fill="#34A853" d="M12 24c3.2 0 6-1.1 7.9-2.9l-3.9-3c-1.1.7-2.4 1.2-4 1.2-3.1 0-5.7-2.1-6.7-4.9h-4v3.1A12 12 0 0 0 12 24z" />
      <path fill="#FBBC05" d="M5.3 14.4a7.2 7.2 0 0 1 0-4.7V6.6h-4a12 12 0 0 0 0 10.8z" />
      <path fill="#EA4335" d="M12 4.8c1.8 0 3.3.6 4.6 1.8l3.4-3.4A12 12 0 0 0 1.3 6.6l4 3.1C6.3 6.9 8.9 4.8 12 4.8z" />
    </svg>
  );
}

function DeleteAccountCard() {
  const [confirming, setConfirming] = useState(false);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);

  const remove = async () => {
    setBusy(true);
    try {
      await services().api.me.remove();
    } catch (error) {
      toast(humanError(error), "error");
      setBusy(false);
      return;
    }
    await services().signOut();
  };

  return (
    <Card className="flex flex-col gap-3 border-danger/40">
      {confirming ? (
        <>
          <p className="text-sm text-fg">
            Введите <strong>{DELETE_WORD}</strong>, чтобы подтвердить. Это действие нельзя отменить.
          </p>
          <Input aria-label="Подтверждение удаления" value={typed} autoFocus onChange={(e) => setTyped(e.target.value)} />
          <div className="flex gap-2">
            <Button
              size="sm"
              variant="secondary"
              onClick={() => {
                setConfirming(false);
                setTyped("");
              }}
            >
              Отмена
            </Button>
            <Button size="sm" variant="danger" disabled={!confirmsDeletion(typed)} loading={busy} onClick={() => void remove()}>
              Удалить навсегда
            </Button>
          </div>
        </>
      ) : (
        <div className="flex items-center gap-3">
          <Trash2 size={20} aria-hidden="true" className="shrink-0 text-danger" />
          <div className="flex min-w-0 flex-1 flex-col gap-0.5">
            <span className="text-[15px] font-medium text-danger">Удалить аккаунт</span>
            <span className="text-[13px] text-muted">Профиль, личные чаты и ключи будут удалены безвозвратно</span>
          </div>
          <Button size="sm" variant="danger" onClick={() => setConfirming(true)}>
            Удалить
          </Button>
        </div>
      )}
    </Card>
  );
}

export function AccountSection() {
  const me = useSession((state) => state.me);
  const queryClient = useQueryClient();
  const [email, setEmail] = useState(me?.email ?? "");
  const [sending, setSending] = useState(false);
  const [unlinking, setUnlinking] = useState(false);
  if (!me) return null;
  const linked = me.linkedProviders.includes("google");

  const sendEmail = async () => {
    setSending(true);
    try {
      await services().api.me.linkEmail(email.trim());
      toast("Письмо с подтверждением отправлено", "success");
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setSending(false);
    }
  };

  // Only Google leaves the account's providers; a refusal is said, the record stays as it was.
  const unlink = async () => {
    setUnlinking(true);
    try {
      await services().api.me.unlinkGoogle();
      const current = useSession.getState().me;
      if (current) {
        const updated = { ...current, linkedProviders: current.linkedProviders.filter((provider) => provider !== "google") };
        useSession.getState().setMe(updated);
        queryClient.setQueryData(keys.me, updated);
      }
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      setUnlinking(false);
    }
  };

  const link = () => {
    startGoogleSignIn("link").catch((error: unknown) => toast(humanError(error), "error"));
  };

  const emailState = me.email === null ? "Не привязан" : me.emailVerified ? `${me.email} · подтверждён` : me.email;

  return (
    <Section title="Аккаунт" description="Способы входа, восстановление и удаление">
      <Card className="flex items-center gap-3">
        <IconTile>
          <KeyRound size={18} />
        </IconTile>
        <div className="flex min-w-0 flex-col gap-0.5">
          <span className="text-[15px] font-medium text-fg">Телефон</span>
          <span className="text-[13px] text-muted tabular-nums" data-selectable="">
            {me.phone}
          </span>
        </div>
      </Card>
      <Card className="flex flex-col gap-3">
        <div className="flex items-center gap-3">
          <IconTile>
            <Mail size={18} />
          </IconTile>
          <div className="flex min-w-0 flex-col gap-0.5">
            <span className="text-[15px] font-medium text-fg">Email для восстановления</span>
            <span className="text-[13px] text-muted" data-testid="email-state">
              {emailState}
            </span>
          </div>
        </div>
        <div className="flex items-end gap-2">
          <Input
            className="flex-1"
            type="email"
            aria-label="Email для восстановления"
            placeholder="name@example.com"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <Button variant="secondary" className="h-12" disabled={!looksLikeEmail(email)} loading={sending} onClick={() => void sendEmail()}>
            Подтвердить
          </Button>
        </div>
      </Card>
      <Card className="flex items-center gap-3">
        <IconTile>
          <GoogleMark />
        </IconTile>
        <div className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span className="text-[15px] font-medium text-fg">Google</span>
          <span className="text-[13px] text-muted">{linked ? "Привязан — можно входить через Google" : "Не привязан"}</span>
        </div>
        {linked ? (
          <Button size="sm" variant="secondary" loading={unlinking} onClick={() => void unlink()}>
            Отвязать
          </Button>
        ) : (
          <Button size="sm" variant="secondary" onClick={link}>
            Привязать
          </Button>
        )}
      </Card>
      <Button variant="secondary" className="self-start" icon={<LogOut size={18} aria-hidden="true" />} onClick={() => void services().signOut()}>
        Выйти из аккаунта
      </Button>
      <DeleteAccountCard />
    </Section>
  );
}
