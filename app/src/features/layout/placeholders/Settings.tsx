import { useUi } from "@/stores/ui";
import { Dialog } from "@/ui";

// Stand-ins for the settings dialog and its content until their screen lands: the dialog opens
// and closes from the view store and shows the section it was opened on.

export function SettingsContent({ inline = false }: { inline?: boolean }) {
  const section = useUi((state) => state.settingsSection);
  return (
    <div className="px-6 pb-6 text-sm text-muted" data-section={section} data-inline={inline || undefined}>
      {section}
    </div>
  );
}

export function SettingsDialog() {
  const open = useUi((state) => state.settingsOpen);
  const closeSettings = useUi((state) => state.closeSettings);
  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : closeSettings())} title="Настройки" wide>
      <SettingsContent />
    </Dialog>
  );
}
