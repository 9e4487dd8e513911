import { useEffect, useRef } from "react";
import { useMediaQuery } from "@/hooks/useMediaQuery";
import { useSettings } from "@/stores/settings";

/** How long the document keeps `theme-transition` while the colours cross over. */
export const THEME_TRANSITION_MS = 320;

const DARK_QUERY = "(prefers-color-scheme: dark)";
const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(REDUCED_MOTION_QUERY).matches;
}

function setOrRemove(name: string, value: string | null): void {
  const root = document.documentElement;
  if (value === null) root.removeAttribute(name);
  else root.setAttribute(name, value);
}

/** Puts the appearance settings on the document element, where the design tokens key on them. */
export function ThemeController(): null {
  const theme = useSettings((state) => state.theme);
  const accent = useSettings((state) => state.accent);
  const fontSize = useSettings((state) => state.fontSize);
  const systemDark = useMediaQuery(DARK_QUERY);
  const resolved = theme === "system" ? (systemDark ? "dark" : "light") : theme;
  const removal = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    const root = document.documentElement;
    const current = root.getAttribute("data-theme");
    if (current === resolved) return;
    const animated = current !== null && !prefersReducedMotion();
    if (animated) root.classList.add("theme-transition");
    root.setAttribute("data-theme", resolved);
    document.querySelector('meta[name="color-scheme"]')?.setAttribute("content", resolved);
    if (animated) {
      clearTimeout(removal.current);
      removal.current = setTimeout(() => root.classList.remove("theme-transition"), THEME_TRANSITION_MS);
    }
  }, [resolved]);

  useEffect(() => setOrRemove("data-accent", accent === "violet" ? null : accent), [accent]);
  useEffect(() => setOrRemove("data-font", fontSize === "md" ? null : fontSize), [fontSize]);

  useEffect(() => () => clearTimeout(removal.current), []);
  return null;
}
