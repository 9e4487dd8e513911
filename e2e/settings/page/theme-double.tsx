import { useEffect, useSyncExternalStore } from "react";
import { useSettings } from "@/stores/settings";

// Stands in for the application's theme controller on this test page: the same attributes on the
// document element from the same settings, without the animated transition.

const DARK = "(prefers-color-scheme: dark)";
const subscribe = (onChange: () => void) => {
  const list = matchMedia(DARK);
  list.addEventListener("change", onChange);
  return () => list.removeEventListener("change", onChange);
};

export function ThemeDouble() {
  const theme = useSettings((state) => state.theme);
  const accent = useSettings((state) => state.accent);
  const fontSize = useSettings((state) => state.fontSize);
  const systemDark = useSyncExternalStore(subscribe, () => matchMedia(DARK).matches);
  const resolved = theme === "system" ? (systemDark ? "dark" : "light") : theme;
  useEffect(() => {
    const root = document.documentElement;
    root.dataset.theme = resolved;
    if (accent === "violet") delete root.dataset.accent;
    else root.dataset.accent = accent;
    if (fontSize === "md") delete root.dataset.font;
    else root.dataset.font = fontSize;
  }, [resolved, accent, fontSize]);
  return null;
}
