import { services } from "@/lib/services";
import { useSettings } from "@/stores/settings";
import { toast } from "@/ui";
import { Section, ToggleCard } from "./parts";

/** Turning notifications on asks the system first; a refusal keeps them off. */
export async function switchNotifications(on: boolean): Promise<void> {
  const settings = useSettings.getState();
  if (!on) {
    settings.setNotifications(false);
    return;
  }
  let granted = false;
  try {
    granted = await services().platform.notifications.request();
  } catch {
    granted = false;
  }
  if (granted) settings.setNotifications(true);
  else toast("Разрешите уведомления в настройках системы", "error");
}

export function NotificationsSection() {
  const notifications = useSettings((state) => state.notifications);
  const messagePreview = useSettings((state) => state.messagePreview);
  const messageSound = useSettings((state) => state.messageSound);
  const ringtone = useSettings((state) => state.ringtone);
  const settings = useSettings.getState();
  return (
    <Section title="Уведомления" description="Нативные уведомления о новых сообщениях">
      <ToggleCard
        title="Показывать уведомления"
        text="Когда окно свёрнуто или открыт другой чат"
        checked={notifications}
        onChange={(on) => void switchNotifications(on)}
      />
      <ToggleCard
        title="Текст сообщения"
        text="Если выключено — только «Новое сообщение»"
        switchLabel="Текст сообщения в уведомлении"
        checked={messagePreview}
        onChange={settings.setMessagePreview}
      />
      <ToggleCard
        title="Звук новых сообщений"
        text="Короткий сигнал, когда приходит сообщение в другом чате"
        checked={messageSound}
        onChange={(on) => settings.set("messageSound", on)}
      />
      <ToggleCard
        title="Мелодия входящего звонка"
        text="Если выключено — звонок только показывается на экране"
        checked={ringtone}
        onChange={(on) => settings.set("ringtone", on)}
      />
    </Section>
  );
}
