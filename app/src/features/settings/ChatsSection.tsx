import { Download, Keyboard, Trash2 } from "lucide-react";
import { services } from "@/lib/services";
import { useSettings } from "@/stores/settings";
import { Button, confirmAction, toast } from "@/ui";
import { Card, Section, ToggleCard } from "./parts";

/**
 * Said before clearing: a message whose envelopes no longer include this device (one from a device
 * that has signed out since, whose key the server no longer lists) can only be read from its
 * stored copy, so clearing loses it for good.
 */
export const CLEAR_CACHE_WARNING =
  "Сообщения, которые нельзя снова расшифровать на этом устройстве (например, от устройств, с которых уже вышли), станут нечитаемыми.";

/** Empties the stored plaintexts and has every list and history fetched again. */
export async function clearDecryptedCache(): Promise<void> {
  const { db, queryClient } = services();
  await (await db.tables()).decrypted.clear();
  await queryClient.invalidateQueries();
}

export function ChatsSection() {
  const sendOnEnter = useSettings((state) => state.sendOnEnter);
  const autoDownload = useSettings((state) => state.autoDownload);
  const settings = useSettings.getState();

  const clear = async () => {
    const confirmed = await confirmAction({ title: "Очистить кэш?", text: CLEAR_CACHE_WARNING, confirmLabel: "Очистить", danger: true });
    if (!confirmed) return;
    await clearDecryptedCache();
    toast("Кэш очищен", "success");
  };

  return (
    <Section title="Чаты" description="Как писать и загружать сообщения">
      <ToggleCard
        icon={<Keyboard size={18} />}
        title="Отправка по Enter"
        text={
          sendOnEnter
            ? "Enter — отправить, Shift+Enter — новая строка. На телефоне — кнопка «Отправить» на клавиатуре"
            : "Enter — новая строка, ⌘/Ctrl+Enter — отправить"
        }
        checked={sendOnEnter}
        onChange={settings.setSendOnEnter}
      />
      <ToggleCard
        icon={<Download size={18} />}
        title="Автозагрузка голосовых и кружков"
        text="Выключите, чтобы экономить трафик: файлы загрузятся по нажатию"
        checked={autoDownload}
        onChange={(on) => settings.set("autoDownload", on)}
      />
      <Card className="flex items-center gap-3">
        <div className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span className="text-[15px] font-medium text-fg">Очистить кэш</span>
          <span className="text-[13px] text-muted">Удалит расшифрованные копии сообщений на этом устройстве. Они загрузятся заново</span>
        </div>
        <Button size="sm" variant="secondary" icon={<Trash2 size={16} aria-hidden="true" />} onClick={() => void clear()}>
          Очистить
        </Button>
      </Card>
    </Section>
  );
}
