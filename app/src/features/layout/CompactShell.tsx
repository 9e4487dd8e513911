import { AnimatePresence } from "framer-motion";
import { useUi } from "@/stores/ui";
import { BottomNav } from "./BottomNav";
import { ContactsTab } from "./ContactsTab";
import { Conversation, DoriPreviewView, InfoPanel, NewDoriDialog, SettingsContent, SettingsDialog, Sidebar } from "./panes";
import { SlideOver } from "./SlideOver";
import { useBackButton } from "./useBackButton";

function SettingsTab() {
  return (
    <div className="flex h-full flex-col">
      <header className="flex h-[60px] shrink-0 items-center px-4 text-lg font-semibold text-fg" data-vexo-drag-region="">
        Настройки
      </header>
      <div className="min-h-0 flex-1">
        <SettingsContent inline />
      </div>
    </div>
  );
}

/** The phone layout: one tab at a time, the chat and its information sliding over it. */
export function CompactShell() {
  const tab = useUi((state) => state.mobileTab);
  const doriId = useUi((state) => state.activeDoriId);
  const infoOpen = useUi((state) => state.infoOpen);
  const preview = useUi((state) => state.preview);
  const toggleInfo = useUi((state) => state.toggleInfo);
  useBackButton(doriId);

  return (
    <div data-layout="compact" className="relative flex h-full flex-col overflow-hidden">
      <div data-tab={tab} className="min-h-0 flex-1">
        {tab === "chats" ? <Sidebar className="h-full" /> : tab === "contacts" ? <ContactsTab /> : <SettingsTab />}
      </div>
      <BottomNav />
      <AnimatePresence initial={false}>
        {doriId !== null ? (
          <SlideOver key="conversation" layer={30} name="main">
            <Conversation key={doriId} doriId={doriId} />
          </SlideOver>
        ) : null}
      </AnimatePresence>
      <AnimatePresence initial={false}>
        {preview !== null ? (
          <SlideOver key="preview" layer={30} name="preview">
            <DoriPreviewView key={`${preview.kind}:${preview.value}`} preview={preview} />
          </SlideOver>
        ) : null}
      </AnimatePresence>
      <AnimatePresence initial={false}>
        {doriId !== null && infoOpen ? (
          <SlideOver key="info" layer={40} name="info">
            <InfoPanel key={doriId} doriId={doriId} onClose={() => toggleInfo(false)} />
          </SlideOver>
        ) : null}
      </AnimatePresence>
      <NewDoriDialog />
      <SettingsDialog />
    </div>
  );
}
