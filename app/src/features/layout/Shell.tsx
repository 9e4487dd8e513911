import { AnimatePresence, motion } from "framer-motion";
import { useShownDori } from "@/hooks/data";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { CompactShell } from "./CompactShell";
import { INFO_COLUMN_SPRING, SLIDE_SPRING } from "./motion";
import { Conversation, DoriPreviewView, InfoPanel, NewDoriDialog, NoDoriSelected, SettingsDialog, Sidebar } from "./panes";
import { INFO_COLUMN_WIDTH, SIDEBAR_WIDTH, useSizeClass } from "./size-class";
import { useGlobalShortcuts } from "./useGlobalShortcuts";

function MainPane() {
  const preview = useUi((state) => state.preview);
  const doriId = useShownDori(useUi((state) => state.activeDoriId));
  if (preview !== null) return <DoriPreviewView key={`${preview.kind}:${preview.value}`} preview={preview} />;
  if (doriId !== null) return <Conversation key={doriId} doriId={doriId} />;
  return <NoDoriSelected />;
}

/** The open chat's information, while it is asked for. */
function useShownInfo(): string | null {
  const doriId = useUi((state) => state.activeDoriId);
  const infoOpen = useUi((state) => state.infoOpen);
  return infoOpen ? doriId : null;
}

const closeInfo = () => useUi.getState().toggleInfo(false);

/** Desktop: a third column that grows open beside the conversation. */
function InfoColumn() {
  const doriId = useShownInfo();
  return (
    <AnimatePresence initial={false}>
      {doriId !== null ? (
        <motion.aside
          key="info"
          data-pane="info"
          data-form="column"
          className="h-full shrink-0 overflow-hidden border-l border-line"
          initial={{ width: 0, opacity: 0 }}
          animate={{ width: INFO_COLUMN_WIDTH, opacity: 1 }}
          exit={{ width: 0, opacity: 0 }}
          transition={INFO_COLUMN_SPRING}
        >
          <div className="h-full" style={{ width: INFO_COLUMN_WIDTH }}>
            <InfoPanel key={doriId} doriId={doriId} onClose={closeInfo} />
          </div>
        </motion.aside>
      ) : null}
    </AnimatePresence>
  );
}

/** Wide: a sheet over the right edge; a click beside it closes it. */
function InfoSheet() {
  const doriId = useShownInfo();
  return (
    <AnimatePresence initial={false}>
      {doriId !== null ? (
        <motion.div
          key="scrim"
          data-part="info-scrim"
          aria-hidden="true"
          className="fixed inset-0 z-40 bg-[var(--overlay)]"
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          onClick={closeInfo}
        />
      ) : null}
      {doriId !== null ? (
        <motion.aside
          key="sheet"
          data-pane="info"
          data-form="sheet"
          className="fixed inset-y-0 right-0 z-40 w-[min(360px,92vw)] border-l border-line bg-bg shadow-lift"
          initial={{ x: "100%" }}
          animate={{ x: 0 }}
          exit={{ x: "100%" }}
          transition={SLIDE_SPRING}
        >
          <InfoPanel key={doriId} doriId={doriId} onClose={closeInfo} />
        </motion.aside>
      ) : null}
    </AnimatePresence>
  );
}

/** Picks the layout for the window's size class; renders the three-pane forms itself. */
export function Shell() {
  useGlobalShortcuts();
  const size = useSizeClass();
  const collapsed = useSettings((state) => state.sidebarCollapsed);
  if (size === "compact") return <CompactShell />;

  const desktop = size === "desktop";
  return (
    <div data-layout={size} className="flex h-full min-h-0">
      {/* Collapsed, the chat list is a rail of its own width. */}
      <div data-pane="sidebar" className="h-full shrink-0" style={collapsed ? undefined : { width: SIDEBAR_WIDTH[size] }}>
        <Sidebar collapsible className="h-full" />
      </div>
      <main data-pane="main" className="relative flex h-full min-w-0 flex-1 flex-col">
        <MainPane />
      </main>
      {desktop ? <InfoColumn /> : <InfoSheet />}
      <NewDoriDialog />
      <SettingsDialog />
    </div>
  );
}
