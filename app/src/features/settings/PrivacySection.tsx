import { useQueryClient } from "@tanstack/react-query";
import { Ghost } from "lucide-react";
import { useRef } from "react";
import { keys } from "@/cache";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { toast } from "@/ui";
import { Section, ToggleCard } from "./parts";

export function PrivacySection() {
  const incognito = useSettings((state) => state.incognito);
  const hideTyping = useSettings((state) => state.hideTyping);
  const hideLastSeen = useSession((state) => state.me?.hideLastSeen ?? false);
  const queryClient = useQueryClient();
  const saving = useRef(false);
  const set = useSettings.getState().set;

  // The switch shows the server's value: it moves when the answer comes, and a change made
  // while one is on its way is dropped.
  const changeLastSeen = async (on: boolean) => {
    if (saving.current || !useSession.getState().me) return;
    saving.current = true;
    try {
      const updated = await services().api.me.update({ hideLastSeen: on });
      if (updated) {
        useSession.getState().setMe(updated);
        queryClient.setQueryData(keys.me, updated);
      }
    } catch (error) {
      toast(humanError(error), "error");
    } finally {
      saving.current = false;
    }
  };

  return (
    <Section title="Конфиденциальность" description="Что другие видят о вашей активности">
      <ToggleCard
        icon={<Ghost size={18} />}
        title="Инкогнито"
        text="Читайте сообщения, не отмечая их прочитанными. Включается и кнопкой-призраком над списком чатов"
        checked={incognito}
        onChange={(on) => set("incognito", on)}
      />
      <ToggleCard
        title="Скрывать «печатает…»"
        text="Собеседники не увидят, что вы набираете ответ"
        checked={hideTyping}
        onChange={(on) => set("hideTyping", on)}
      />
      <ToggleCard
        title="Скрывать время визита и «в сети»"
        text="Сохраняется на сервере и действует на всех ваших устройствах"
        checked={hideLastSeen}
        onChange={(on) => void changeLastSeen(on)}
      />
    </Section>
  );
}
