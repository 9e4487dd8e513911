import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeMedia } from "@/lib/testing/fake-media";
import { DEFAULT_SETTINGS, useSettings, type SettingsValues } from "@/stores/settings";
import { THEME_TRANSITION_MS, ThemeController } from "./ThemeController";

const DARK = "(prefers-color-scheme: dark)";
const REDUCED = "(prefers-reduced-motion: reduce)";
const root = document.documentElement;
const meta = () => document.querySelector('meta[name="color-scheme"]')?.getAttribute("content");
const transitioning = () => root.classList.contains("theme-transition");

// The document as the page loads it.
beforeEach(() => {
  vi.useFakeTimers();
  root.setAttribute("data-theme", "light");
  root.removeAttribute("data-accent");
  root.removeAttribute("data-font");
  root.classList.remove("theme-transition");
  document.head.innerHTML = '<meta name="color-scheme" content="light dark">';
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  useSettings.setState(structuredClone(DEFAULT_SETTINGS));
});

function mount(settings: Partial<SettingsValues>, flags: Record<string, boolean> = {}) {
  useSettings.setState({ ...structuredClone(DEFAULT_SETTINGS), ...settings });
  const media = fakeMedia({ flags });
  render(<ThemeController />);
  return media;
}

interface Case {
  name: string;
  settings: Partial<SettingsValues>;
  flags: Record<string, boolean>;
  theme: string;
  animated: boolean;
}

describe("ThemeController", () => {
  it.each<Case>([
    { name: "a dark system, first application", settings: { theme: "system" }, flags: { [DARK]: true }, theme: "dark", animated: true },
    { name: "the same with reduced motion", settings: { theme: "system" }, flags: { [DARK]: true, [REDUCED]: true }, theme: "dark", animated: false },
    { name: "a light system", settings: { theme: "system" }, flags: {}, theme: "light", animated: false },
    { name: "dark chosen on a light system", settings: { theme: "dark" }, flags: {}, theme: "dark", animated: true },
    { name: "light chosen on a dark system", settings: { theme: "light" }, flags: { [DARK]: true }, theme: "light", animated: false },
  ])("$name: $theme, animated $animated", ({ settings, flags, theme, animated }) => {
    mount(settings, flags);
    expect(root.getAttribute("data-theme")).toBe(theme);
    // The meta is rewritten only when the theme changes; the document starts light.
    expect(meta()).toBe(theme === "light" ? "light dark" : theme);
    expect(transitioning()).toBe(animated);
    act(() => vi.advanceTimersByTime(THEME_TRANSITION_MS - 1));
    expect(transitioning()).toBe(animated);
    act(() => vi.advanceTimersByTime(1));
    expect(transitioning()).toBe(false);
  });

  it("follows the system live, and a newer change moves the end of the transition", () => {
    const media = mount({ theme: "system" });
    media.set(DARK, true);
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(meta()).toBe("dark");
    act(() => vi.advanceTimersByTime(200));
    media.set(DARK, false);
    expect(root.getAttribute("data-theme")).toBe("light");
    expect(meta()).toBe("light");
    act(() => vi.advanceTimersByTime(THEME_TRANSITION_MS - 1));
    expect(transitioning()).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(transitioning()).toBe(false);
  });

  it("changes nothing when the resolved theme stays the same", () => {
    mount({ theme: "light" });
    act(() => useSettings.getState().setTheme("system"));
    expect(transitioning()).toBe(false);
    expect(meta()).toBe("light dark");
  });

  it.each([
    { accent: "blue" as const, fontSize: "sm" as const, dataAccent: "blue", dataFont: "sm" },
    { accent: "pink" as const, fontSize: "lg" as const, dataAccent: "pink", dataFont: "lg" },
    { accent: "violet" as const, fontSize: "md" as const, dataAccent: null, dataFont: null },
  ])("accent $accent and size $fontSize set data-accent $dataAccent and data-font $dataFont", ({ accent, fontSize, dataAccent, dataFont }) => {
    mount({ accent: "green", fontSize: "lg" });
    expect(root.getAttribute("data-accent")).toBe("green");
    act(() => {
      useSettings.getState().set("accent", accent);
      useSettings.getState().set("fontSize", fontSize);
    });
    expect(root.getAttribute("data-accent")).toBe(dataAccent);
    expect(root.getAttribute("data-font")).toBe(dataFont);
    expect(transitioning()).toBe(false);
  });
});
