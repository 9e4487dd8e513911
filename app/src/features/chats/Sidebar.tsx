import { PanelLeftClose, Search } from "lucide-react";
import { useEffect, useRef } from "react";
import { useMediaQuery, WIDE_ENOUGH_QUERY } from "@/hooks/useMediaQuery";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { IconButton, Input, LogoMark, Segmented, cn } from "@/ui";
import { ChannelSearchResults } from "./ChannelSearchResults";
import { CollapsedSidebar } from "./CollapsedSidebar";
import { ConnectionBanner } from "./ConnectionBanner";
import { DoriList } from "./DoriList";
import { FILTERS } from "./filter";
import { ListActions } from "./ListActions";
import { MessageSearchResults } from "./MessageSearchResults";

export { previewText, KIND_LABEL } from "./preview-text";
export { FILTERS, filterChats } from "./filter";
export { mergeHits, type SearchHit } from "./search-hits";
export { CollapsedSidebar } from "./CollapsedSidebar";
export { DoriList } from "./DoriList";
export { DoriListItem } from "./DoriListItem";
export { ChannelSearchResults } from "./ChannelSearchResults";
export { MessageSearchResults } from "./MessageSearchResults";
export { Highlight } from "./Highlight";

export interface SidebarProps {
  className?: string;
  /** Only the three-pane layouts let the list shrink to a rail. */
  collapsible?: boolean;
}

function SearchBox() {
  const search = useUi((state) => state.search);
  const wide = useMediaQuery(WIDE_ENOUGH_QUERY);
  const field = useRef<HTMLInputElement>(null);

  // Cmd+K or Ctrl+K reaches the search from anywhere while the list is shown.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "k") return;
      event.preventDefault();
      field.current?.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <Input
      ref={field}
      value={search}
      onChange={(event) => useUi.getState().setSearch(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Escape") useUi.getState().setSearch("");
      }}
      placeholder="Поиск"
      aria-label="Поиск по чатам"
      className="px-3"
      leading={<Search size={16} aria-hidden="true" className="shrink-0 text-subtle" />}
      trailing={
        wide ? (
          <kbd className="shrink-0 rounded-md border border-line px-1.5 py-0.5 font-sans text-[11px] text-subtle">⌘K</kbd>
        ) : null
      }
    />
  );
}

// Five filters share a 320 px column: narrower gaps keep the last one whole.
function FilterControl() {
  const filter = useUi((state) => state.filter);
  return (
    <Segmented
      label="Фильтр чатов"
      size="sm"
      value={filter}
      options={FILTERS}
      onChange={(value) => useUi.getState().setFilter(value)}
      className="mx-3 [&>button]:px-1.5"
    />
  );
}

/** The chat list pane: header, search, filter, connection state, chats and what the search finds. */
export function Sidebar({ className, collapsible = false }: SidebarProps) {
  const collapsed = useSettings((state) => state.sidebarCollapsed);
  const scroller = useRef<HTMLDivElement>(null);
  if (collapsible && collapsed) return <CollapsedSidebar className={className} />;
  return (
    <section aria-label="Чаты" className={cn("flex h-full min-w-0 flex-col bg-bg", collapsible && "border-r border-line", className)}>
      <header className="flex h-[60px] shrink-0 items-center gap-1 pr-2 pl-4" data-vexo-drag-region="">
        <LogoMark size={26} />
        <h2 className="flex-1 pl-2 text-lg font-semibold tracking-tight text-fg">Чаты</h2>
        <ListActions />
        {collapsible ? (
          <IconButton label="Свернуть панель" size="sm" onClick={() => useSettings.getState().set("sidebarCollapsed", true)}>
            <PanelLeftClose size={18} />
          </IconButton>
        ) : null}
      </header>
      <div className="flex shrink-0 flex-col gap-2 pb-2">
        <SearchBox />
        <FilterControl />
      </div>
      <ConnectionBanner />
      <div ref={scroller} className="scroll-pane min-h-0 flex-1 overflow-y-auto pb-2" data-part="scroller">
        <DoriList scroller={scroller} />
        <ChannelSearchResults />
        <MessageSearchResults />
      </div>
    </section>
  );
}
