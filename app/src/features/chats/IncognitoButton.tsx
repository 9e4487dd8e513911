import { VenetianMask } from "lucide-react";
import { services } from "@/lib/services";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { IconButton, toast, type IconButtonProps } from "@/ui";

/** Reading without read marks: the switch in the list's header and at the foot of the rail. */
export function IncognitoButton({ size = "sm" }: { size?: IconButtonProps["size"] }) {
  const on = useSettings((state) => state.incognito);
  const flip = () => {
    const next = !on;
    useSettings.getState().set("incognito", next);
    if (next) {
      toast("Инкогнито: вы читаете, собеседники не видят отметку «прочитано»", "info");
      return;
    }
    toast("Инкогнито выключено — сообщения снова отмечаются прочитанными", "info");
    const open = useUi.getState().activeDoriId;
    if (open !== null) services().markRead(open);
  };
  return (
    <IconButton
      label={on ? "Инкогнито включено: прочтение не отмечается" : "Инкогнито"}
      size={size}
      active={on}
      aria-pressed={on}
      onClick={flip}
    >
      <VenetianMask size={18} />
    </IconButton>
  );
}
