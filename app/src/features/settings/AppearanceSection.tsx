import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { useSettings, type Accent, type FontSize, type ThemePreference } from "@/stores/settings";
import { cn, Segmented, type SegmentedOption } from "@/ui";
import { Card, Section, ToggleCard } from "./parts";

// Every choice here is written to the settings at once; the theme controller applies it to the
// document, so there is nothing to save.

interface Palette {
  window: string;
  list: string;
  bars: [string, string];
  incoming: string;
}

// Fixed colours: each miniature shows its own theme whatever the page's theme is.
const LIGHT: Palette = { window: "#f6f5fb", list: "#ffffff", bars: ["#0000001a", "#0000000d"], incoming: "#eeecf6" };
const DARK: Palette = { window: "#0f0e15", list: "#17161f", bars: ["#ffffff26", "#ffffff1a"], incoming: "#23212f" };
const OUTGOING = "linear-gradient(135deg, #7357f6, #3e6bf2)";

function Miniature({ palette }: { palette: Palette }) {
  return (
    <div className="flex h-full w-full" style={{ background: palette.window }}>
      <div className="flex w-1/3 flex-col gap-1.5 p-2" style={{ background: palette.list }}>
        <span className="h-2 w-full rounded-full" style={{ background: palette.bars[0] }} />
        <span className="h-2 w-2/3 rounded-full" style={{ background: palette.bars[1] }} />
      </div>
      <div className="flex flex-1 flex-col justify-end gap-1.5 p-2">
        <span className="h-3 w-1/2 rounded-full" style={{ background: palette.incoming }} />
        <span className="h-3 w-1/2 self-end rounded-full" style={{ background: OUTGOING }} />
      </div>
    </div>
  );
}

function ThemePreview({ theme }: { theme: ThemePreference }) {
  if (theme !== "system") return <Miniature palette={theme === "light" ? LIGHT : DARK} />;
  // The light window's left half beside the dark one's right half.
  return (
    <div className="relative h-full w-full">
      <div className="absolute inset-0" style={{ clipPath: "inset(0 50% 0 0)" }}>
        <Miniature palette={LIGHT} />
      </div>
      <div className="absolute inset-0" style={{ clipPath: "inset(0 0 0 50%)" }}>
        <Miniature palette={DARK} />
      </div>
    </div>
  );
}

const THEMES: { value: ThemePreference; label: string; icon: LucideIcon }[] = [
  { value: "system", label: "Системная", icon: Monitor },
  { value: "light", label: "Светлая", icon: Sun },
  { value: "dark", label: "Тёмная", icon: Moon },
];

function ThemeCards() {
  const theme = useSettings((state) => state.theme);
  const setTheme = useSettings((state) => state.setTheme);
  return (
    <div role="radiogroup" aria-label="Тема" className="grid grid-cols-3 gap-3">
      {THEMES.map(({ value, label, icon: Icon }) => {
        const chosen = value === theme;
        return (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={chosen}
            onClick={() => setTheme(value)}
            className={cn(
              "flex flex-col gap-2 rounded-card border p-2 text-left transition-colors",
              chosen ? "border-accent bg-accent-soft" : "border-line bg-surface/70 hover:border-line-strong",
            )}
          >
            <div className="h-20 overflow-hidden rounded-[14px] border border-line">
              <ThemePreview theme={value} />
            </div>
            <span className="flex items-center gap-1.5 px-1 text-sm font-medium text-fg">
              <Icon size={16} aria-hidden="true" />
              {label}
            </span>
          </button>
        );
      })}
    </div>
  );
}

const ACCENTS: { value: Accent; label: string; from: string; to: string }[] = [
  { value: "violet", label: "Фиолетовый", from: "#7357f6", to: "#3e6bf2" },
  { value: "blue", label: "Синий", from: "#3e8bf2", to: "#2f5bd8" },
  { value: "green", label: "Зелёный", from: "#22c47a", to: "#0f9d8a" },
  { value: "orange", label: "Оранжевый", from: "#ff8a3d", to: "#f0502e" },
  { value: "pink", label: "Розовый", from: "#ec5ca8", to: "#a855f7" },
];

export function AccentPicker() {
  const accent = useSettings((state) => state.accent);
  const set = useSettings((state) => state.set);
  return (
    <Card className="flex flex-col gap-3">
      <div className="flex flex-col gap-0.5">
        <span className="text-[15px] font-medium text-fg">Цвет акцента</span>
        <span className="text-[13px] text-muted">Кнопки, свои сообщения и выделения</span>
      </div>
      <div role="radiogroup" aria-label="Цвет акцента" className="flex gap-3">
        {ACCENTS.map(({ value, label, from, to }) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={value === accent}
            aria-label={label}
            onClick={() => set("accent", value)}
            className={cn(
              "size-10 rounded-full transition-transform duration-150 hover:scale-110",
              value === accent && "ring-2 ring-[var(--ring)] ring-offset-2 ring-offset-surface",
            )}
            style={{ background: `linear-gradient(135deg, ${from}, ${to})` }}
          />
        ))}
      </div>
    </Card>
  );
}

const FONT_SIZES: readonly SegmentedOption<FontSize>[] = [
  { value: "sm", label: "Мелкий", labelClassName: "text-[13px]" },
  { value: "md", label: "Обычный", labelClassName: "text-[15px]" },
  { value: "lg", label: "Крупный", labelClassName: "text-[17px]" },
];

export function FontSizePicker() {
  const fontSize = useSettings((state) => state.fontSize);
  const set = useSettings((state) => state.set);
  return (
    <Card className="flex flex-col gap-3">
      <span className="text-[15px] font-medium text-fg">Размер текста сообщений</span>
      <Segmented label="Размер текста" value={fontSize} options={FONT_SIZES} onChange={(value) => set("fontSize", value)} />
    </Card>
  );
}

export function AppearanceSection() {
  const collapsed = useSettings((state) => state.sidebarCollapsed);
  const set = useSettings((state) => state.set);
  return (
    <Section title="Оформление" description="Тема переключается плавно и учитывает настройки системы">
      <ThemeCards />
      <AccentPicker />
      <FontSizePicker />
      <ToggleCard
        title="Свёрнутая панель чатов"
        text="Узкая колонка с аватарами вместо списка (на компьютере)"
        checked={collapsed}
        onChange={(on) => set("sidebarCollapsed", on)}
      />
    </Section>
  );
}
