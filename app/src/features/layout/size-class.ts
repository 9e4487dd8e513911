import { useIsCompact, useIsDesktop } from "@/hooks/useMediaQuery";

/** compact: below 640 px (the phone layout); wide: up to 1023 px; desktop: from 1024 px. */
export type SizeClass = "compact" | "wide" | "desktop";

export function useSizeClass(): SizeClass {
  const compact = useIsCompact();
  const desktop = useIsDesktop();
  return compact ? "compact" : desktop ? "desktop" : "wide";
}

/** The chat list's width in the three-pane layouts. */
export const SIDEBAR_WIDTH = { wide: 320, desktop: 340 } as const;
/** The information panel's width as a desktop column. */
export const INFO_COLUMN_WIDTH = 340;
