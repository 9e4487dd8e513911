import { Settings, SquarePen } from "lucide-react";
import { useUi } from "@/stores/ui";
import { IconButton } from "@/ui";
import { IncognitoButton } from "./IncognitoButton";

/** The list's own actions, in the header and at the foot of the rail alike. */
export function ListActions() {
  const ui = useUi.getState();
  return (
    <>
      <IncognitoButton />
      <IconButton label="Новый чат" size="sm" onClick={() => ui.openNewDori("direct")}>
        <SquarePen size={18} />
      </IconButton>
      <IconButton label="Настройки" size="sm" onClick={() => ui.openSettings()}>
        <Settings size={18} />
      </IconButton>
    </>
  );
}
