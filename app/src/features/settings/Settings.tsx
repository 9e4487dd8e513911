import { AnimatePresence, motion } from "framer-motion";
import {
  Bell,
  ChevronRight,
  Download,
  EyeOff,
  Globe,
  KeyRound,
  Laptop,
  MessagesSquare,
  Palette,
  ShieldCheck,
  User,
  Video,
  type LucideIcon,
} from "lucide-react";
import { useState, type ComponentType } from "react";
import { useIsCompact } from "@/hooks/useMediaQuery";
import { useUi, type SettingsSection } from "@/stores/ui";
import { cn, Dialog } from "@/ui";
import { AccountSection } from "./AccountSection";
import { AppearanceSection } from "./AppearanceSection";
import { CallsSection, ChatsSection, PrivacySection, SecuritySection, UpdatesSection } from "./MoreSettings";
import { DevicesSection } from "./DevicesSection";
import { NetworkSection } from "./NetworkSection";
import { NotificationsSection } from "./NotificationsSection";
import { ProfileSection } from "./ProfileSection";
import { IconTile } from "./parts";

export { AccountSection } from "./AccountSection";
export { AppearanceSection, AccentPicker, FontSizePicker } from "./AppearanceSection";
export { DevicesSection } from "./DevicesSection";
export { NetworkSection } from "./NetworkSection";
export { NotificationsSection } from "./NotificationsSection";
export { ProfileSection } from "./ProfileSection";

export interface SectionEntry {
  id: SettingsSection;
  label: string;
  icon: LucideIcon;
}

export const SECTIONS: readonly SectionEntry[] = [
  { id: "profile", label: "Профиль", icon: User },
  { id: "appearance", label: "Оформление", icon: Palette },
  { id: "chats", label: "Чаты", icon: MessagesSquare },
  { id: "privacy", label: "Конфиденциальность", icon: EyeOff },
  { id: "security", label: "Безопасность", icon: KeyRound },
  { id: "calls", label: "Звонки и камера", icon: Video },
  { id: "notifications", label: "Уведомления", icon: Bell },
  { id: "network", label: "Сеть и DNS", icon: Globe },
  { id: "devices", label: "Устройства", icon: Laptop },
  { id: "updates", label: "Обновления", icon: Download },
  { id: "account", label: "Аккаунт", icon: ShieldCheck },
];

const BODIES: Record<SettingsSection, ComponentType> = {
  profile: ProfileSection,
  appearance: AppearanceSection,
  chats: ChatsSection,
  privacy: PrivacySection,
  security: SecuritySection,
  calls: CallsSection,
  notifications: NotificationsSection,
  network: NetworkSection,
  devices: DevicesSection,
  updates: UpdatesSection,
  account: AccountSection,
};

const HIGHLIGHT_SPRING = { type: "spring", stiffness: 500, damping: 40 } as const;

/** The current section's body; a change of section fades the old one up and the new one in. */
function SectionBody({ section }: { section: SettingsSection }) {
  const Body = BODIES[section];
  return (
    <AnimatePresence mode="wait" initial={false}>
      <motion.div
        key={section}
        data-settings-section={section}
        initial={{ opacity: 0, y: 8 }}
        animate={{ opacity: 1, y: 0 }}
        exit={{ opacity: 0, y: -8 }}
        transition={{ duration: 0.18 }}
      >
        <Body />
      </motion.div>
    </AnimatePresence>
  );
}

function WideSettings({ section }: { section: SettingsSection }) {
  const openSettings = useUi((state) => state.openSettings);
  return (
    <div className="flex min-h-0 flex-1 border-t border-line">
      <nav aria-label="Разделы настроек" className="flex w-[224px] shrink-0 flex-col gap-0.5 overflow-y-auto border-r border-line p-3">
        {SECTIONS.map(({ id, label, icon: Icon }) => {
          const current = id === section;
          return (
            <button
              key={id}
              type="button"
              aria-current={current ? "page" : undefined}
              onClick={() => openSettings(id)}
              className={cn(
                "relative flex h-10 items-center gap-3 rounded-control px-3 text-left text-sm font-medium transition-colors",
                current ? "text-accent" : "text-muted hover:text-fg",
              )}
            >
              {current ? (
                <motion.span layoutId="settings-nav-highlight" transition={HIGHLIGHT_SPRING} className="absolute inset-0 rounded-control bg-accent-soft" />
              ) : null}
              <Icon size={18} aria-hidden="true" className="relative" />
              <span className="relative truncate">{label}</span>
            </button>
          );
        })}
      </nav>
      <div className="min-w-0 flex-1 overflow-y-auto p-6">
        <SectionBody section={section} />
      </div>
    </div>
  );
}

function PhoneSettings({ section, inline }: { section: SettingsSection; inline: boolean }) {
  const [detail, setDetail] = useState(false);
  const choose = (id: SettingsSection) => {
    const ui = useUi.getState();
    ui.openSettings(id);
    // In the settings tab the choice only picks the section; the dialog must not open over it.
    if (inline) ui.closeSettings();
    setDetail(true);
  };
  return (
    <div className="flex h-full min-h-0 flex-1 flex-col overflow-y-auto px-4 pb-6">
      {detail ? (
        <div className="flex flex-col gap-4">
          <button type="button" onClick={() => setDetail(false)} className="self-start text-sm font-semibold text-accent">
            ← Все настройки
          </button>
          <SectionBody section={section} />
        </div>
      ) : (
        <ul aria-label="Разделы настроек" className="flex flex-col overflow-hidden rounded-card border border-line bg-surface/70">
          {SECTIONS.map(({ id, label, icon: Icon }) => (
            <li key={id} className="border-b border-line last:border-b-0">
              <button type="button" onClick={() => choose(id)} className="flex w-full items-center gap-3 px-3 py-2.5 text-left hover:bg-surface-2">
                <IconTile>
                  <Icon size={18} />
                </IconTile>
                <span className="flex-1 text-[15px] font-medium text-fg">{label}</span>
                <ChevronRight size={18} aria-hidden="true" className="text-subtle" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The settings screen: two panes when there is room, a list and then one section on a phone. */
export function SettingsContent({ inline = false }: { inline?: boolean }) {
  const section = useUi((state) => state.settingsSection);
  const compact = useIsCompact();
  return compact ? <PhoneSettings section={section} inline={inline} /> : <WideSettings section={section} />;
}

export function SettingsDialog() {
  const open = useUi((state) => state.settingsOpen);
  const closeSettings = useUi((state) => state.closeSettings);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => (next ? undefined : closeSettings())}
      title="Настройки"
      wide
      className="h-[min(86vh,680px)]"
    >
      <SettingsContent />
    </Dialog>
  );
}
