// The design's token values, written out independently of the style sheet so the suite notices
// a token that drifts.

export const THEMES = ["light", "dark"] as const;
export const ACCENTS = ["violet", "blue", "green", "orange", "pink"] as const;
export type Theme = (typeof THEMES)[number];
export type Accent = (typeof ACCENTS)[number];

/** [light, dark] of every colour token that the accent does not change. */
export const COLOURS: Record<string, [string, string]> = {
  "--bg": ["#f6f5fb", "#0f0e15"],
  "--bg-elevated": ["#fff", "#17161f"],
  "--surface": ["#fff", "#17161f"],
  "--surface-2": ["#f1effa", "#1f1d2a"],
  "--surface-3": ["#e8e5f5", "#26243a"],
  "--fg": ["#17151f", "#f3f1fa"],
  "--fg-muted": ["#67637a", "#a19db5"],
  "--fg-subtle": ["#8c88a0", "#7d7992"],
  "--border": ["#17151f14", "#ffffff12"],
  "--border-strong": ["#17151f24", "#ffffff21"],
  "--accent-fg": ["#fff", "#fff"],
  "--danger": ["#d93654", "#ff6b81"],
  "--danger-soft": ["#d936541a", "#ff6b8124"],
  "--success": ["#12a150", "#34d27b"],
  "--online": ["#12a150", "#34d27b"],
  "--bubble-in": ["#eeecf6", "#23212f"],
  "--bubble-in-fg": ["#17151f", "#f3f1fa"],
  "--glass": ["#ffffffb8", "#17161fa8"],
  "--glass-strong": ["#ffffffdb", "#17161fd6"],
  "--overlay": ["#0f0e155c", "#0000008c"],
  "--aurora-1": ["#8b6cff52", "#7357f647"],
  "--aurora-2": ["#3e6bf242", "#3e6bf233"],
  "--aurora-3": ["#ff8cc829", "#d65caa1f"],
};

export const SHADOWS: Record<string, [string, string]> = {
  "--shadow-soft": ["0 1px 2px #1e14500a, 0 8px 28px #28187814", "0 1px 2px #0000004d, 0 8px 28px #00000059"],
  "--shadow-lift": ["0 2px 6px #1e14500f, 0 22px 60px #28187829", "0 2px 8px #00000059, 0 24px 64px #00000080"],
};

interface AccentValues {
  from: string;
  to: string;
  light: { accent: string; soft: string; ring: string };
  dark: { accent: string; soft: string; ring: string };
}

export const ACCENT_VALUES: Record<Accent, AccentValues> = {
  violet: {
    from: "#7357f6",
    to: "#3e6bf2",
    light: { accent: "#5b3fe0", soft: "#7357f61f", ring: "#6d4aff" },
    dark: { accent: "#a996ff", soft: "#8b6cff2e", ring: "#a996ff" },
  },
  blue: {
    from: "#3e8bf2",
    to: "#2f5bd8",
    light: { accent: "#2563eb", soft: "#3e8bf21f", ring: "#3b82f6" },
    dark: { accent: "#7cb4ff", soft: "#60a5fa2e", ring: "#7cb4ff" },
  },
  green: {
    from: "#22c47a",
    to: "#0f9d8a",
    light: { accent: "#0f9a58", soft: "#22c47a21", ring: "#16a34a" },
    dark: { accent: "#5ee0a0", soft: "#34d27b2e", ring: "#5ee0a0" },
  },
  orange: {
    from: "#ff8a3d",
    to: "#f0502e",
    light: { accent: "#e2561c", soft: "#ff8a3d24", ring: "#f97316" },
    dark: { accent: "#ffad74", soft: "#ff965a2e", ring: "#ffad74" },
  },
  pink: {
    from: "#ec5ca8",
    to: "#a855f7",
    light: { accent: "#d63a8e", soft: "#ec5ca821", ring: "#ec4899" },
    dark: { accent: "#ff8fc8", soft: "#ec5ca833", ring: "#ff8fc8" },
  },
};

/** Every colour token with its expected value under one theme and accent. */
export function expectedColours(theme: Theme, accent: Accent): Record<string, string> {
  const t = theme === "light" ? 0 : 1;
  const a = ACCENT_VALUES[accent];
  const out: Record<string, string> = {};
  for (const [name, values] of Object.entries(COLOURS)) out[name] = values[t];
  out["--accent-from"] = a.from;
  out["--accent-to"] = a.to;
  out["--accent"] = a[theme].accent;
  out["--accent-soft"] = a[theme].soft;
  out["--ring"] = a[theme].ring;
  return out;
}

export function expectedShadows(theme: Theme): Record<string, string> {
  const t = theme === "light" ? 0 : 1;
  return Object.fromEntries(Object.entries(SHADOWS).map(([name, values]) => [name, values[t]]));
}

/** Sets the attributes the theme controller sets; violet is the absence of `data-accent`. */
export function attributesScript(theme: Theme, accent: Accent) {
  return { theme, accent: accent === "violet" ? null : accent };
}
