import "./gallery.css";
import { MotionConfig } from "framer-motion";
import { Bell, Inbox, Mail, Plus, Search } from "lucide-react";
import { useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { useIsCompact, useIsDesktop } from "@/hooks/useMediaQuery";
import { Avatar } from "@/ui/Avatar";
import { AvatarPicker } from "@/ui/AvatarPicker";
import { provideAvatarServices } from "@/ui/avatarServices";
import { Button } from "@/ui/Button";
import { ConfirmHost } from "@/ui/Confirm";
import { confirmAction } from "@/ui/confirm-request";
import { CountBadge } from "@/ui/CountBadge";
import { Dialog } from "@/ui/Dialog";
import { EmptyState } from "@/ui/EmptyState";
import { IconButton } from "@/ui/IconButton";
import { Input } from "@/ui/Input";
import { Logo, LogoMark } from "@/ui/Logo";
import { menuContent, menuItem, menuSeparator } from "@/ui/menu";
import { Segmented } from "@/ui/Segmented";
import { Skeleton } from "@/ui/Skeleton";
import { Spinner } from "@/ui/Spinner";
import { Switch } from "@/ui/Switch";
import { toast, useToasts } from "@/ui/toast";
import { Toaster } from "@/ui/Toaster";
import { Tooltip, TooltipProvider } from "@/ui/Tooltip";
import { startFonts } from "@/styles/start-fonts";
import { fakeAvatarServices } from "./fakeAccount";

// A page that shows every control of the kit, for the browser suites; never shipped.

provideAvatarServices(fakeAvatarServices);
// As the page does once its splash has painted.
startFonts();

const PORTRAIT =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#2cc5a0"/><circle cx="5" cy="4" r="2.2" fill="#fff"/><rect x="1.5" y="7" width="7" height="4" rx="2" fill="#fff"/></svg>',
  );

declare global {
  interface Window {
    kit: {
      toast: typeof toast;
      toasts: () => { id: number; message: string; tone: string }[];
      confirmAction: typeof confirmAction;
    };
  }
}
window.kit = { toast, toasts: () => useToasts.getState().toasts, confirmAction };

function Section({ name, children }: { name: string; children: ReactNode }) {
  return (
    <section data-kit={name} className="flex flex-col gap-2">
      <h2 className="text-xs font-semibold tracking-wide text-subtle uppercase">{name}</h2>
      <div className="flex flex-wrap items-center gap-3">{children}</div>
    </section>
  );
}

function Breakpoints() {
  const compact = useIsCompact();
  const desktop = useIsDesktop();
  return <output data-testid="breakpoints">{`compact=${compact} desktop=${desktop}`}</output>;
}

function Gallery() {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [segment, setSegment] = useState<"day" | "week" | "month">("week");
  const [switchOn, setSwitchOn] = useState(true);
  const [answer, setAnswer] = useState("none");

  return (
    <main className="aurora grid h-full grid-cols-3 content-start gap-x-6 gap-y-5 overflow-auto p-6">
      <Section name="button">
        <Button>Основная</Button>
        <Button variant="secondary" icon={<Plus size={18} />}>
          Вторичная
        </Button>
        <Button variant="ghost">Призрачная</Button>
        <Button variant="outline" size="sm">
          Контур
        </Button>
        <Button variant="danger" size="lg">
          Удалить
        </Button>
        <Button loading icon={<Plus size={18} />} data-testid="loading-button">
          Сохранить
        </Button>
        <Button disabled>Недоступна</Button>
      </Section>

      <Section name="icon-button">
        <IconButton label="Поиск">
          <Search size={20} />
        </IconButton>
        <IconButton label="Почта" variant="soft" size="sm">
          <Mail size={16} />
        </IconButton>
        <IconButton label="Новый чат" variant="primary" size="lg">
          <Plus size={22} />
        </IconButton>
        <IconButton label="Уведомления" active>
          <Bell size={20} />
        </IconButton>
        <Tooltip content="Подсказка сверху" side="top">
          <Button variant="outline" size="sm">
            Наведите
          </Button>
        </Tooltip>
      </Section>

      <Section name="input">
        <Input label="Имя" placeholder="Как вас зовут" hint="Видно всем" id="name" leading={<Search size={18} />} />
        <Input label="Телефон" defaultValue="+7 900" error="Неверный номер" hint="Не показывается" id="phone" />
      </Section>

      <Section name="segmented">
        <Segmented
          label="Период"
          value={segment}
          onChange={setSegment}
          options={[
            { value: "day", label: "День" },
            { value: "week", label: "Неделя" },
            { value: "month", label: "Месяц" },
          ]}
        />
        <Segmented label="Размер" size="sm" value="a" onChange={() => {}} options={[{ value: "a", label: "A" }, { value: "b", label: "B" }]} />
      </Section>

      <Section name="switch">
        <Switch label="Звук" checked={switchOn} onCheckedChange={setSwitchOn} />
        <Switch label="Вибрация" checked={false} onCheckedChange={() => {}} />
        <Switch label="Недоступно" checked disabled onCheckedChange={() => {}} />
      </Section>

      <Section name="avatar">
        <Avatar id="u-1" name="Анна Петрова" size="xs" />
        <Avatar id="u-2" name="Борис" size="sm" online />
        <Avatar id="u-3" name="  Вера   Сергеевна  Ким " size="md" online />
        <Avatar id="u-4" name="Глеб Д" size="lg" src={PORTRAIT} />
        <Avatar id="u-5" name="Удалённый" size="xl" deleted />
      </Section>

      <Section name="avatar-picker">
        <AvatarPicker name="Галерея" />
      </Section>

      <Section name="count-badge">
        <CountBadge count={3} />
        <CountBadge count={42} muted />
        <CountBadge count={1000} />
        <CountBadge count={0} />
      </Section>

      <Section name="empty-state">
        <div className="rounded-card bg-surface">
          <EmptyState icon={<Inbox size={28} />} title="Здесь пока пусто" text="Начните разговор" action={<Button size="sm">Новый чат</Button>} />
        </div>
      </Section>

      <Section name="skeleton">
        <Skeleton style={{ width: 160, height: 14 }} />
        <Skeleton style={{ width: 48, height: 48, borderRadius: 999 }} />
      </Section>

      <Section name="spinner">
        <Spinner />
        <span className="text-accent">
          <Spinner label="Отправка" />
        </span>
      </Section>

      <Section name="logo">
        <LogoMark />
        <LogoMark size={24} />
        <Logo />
      </Section>

      <Section name="menu">
        <div className={menuContent} role="menu">
          <div className={menuItem} role="menuitem" data-highlighted="">
            Ответить
          </div>
          <div className={menuItem} role="menuitem">
            Переслать
          </div>
          <div className={menuSeparator} />
          <div className={menuItem} role="menuitem" data-disabled="">
            Удалить
          </div>
        </div>
      </Section>

      <Section name="surfaces">
        <div className="glass rounded-card border border-line p-4 text-sm">glass</div>
        <div className="dori-wallpaper rounded-card border border-line p-4 text-sm">wallpaper</div>
        <span className="text-accent-gradient text-lg font-semibold">gradient</span>
      </Section>

      <Section name="actions">
        <Button size="sm" variant="secondary" onClick={() => setDialogOpen(true)}>
          Открыть диалог
        </Button>
        <Button size="sm" variant="secondary" onClick={() => toast("Сообщение отправлено", "success")}>
          Тост
        </Button>
        <Button
          size="sm"
          variant="secondary"
          onClick={() => void confirmAction({ title: "Удалить чат?", text: "Это нельзя отменить", confirmLabel: "Удалить", danger: true }).then((ok) => setAnswer(String(ok)))}
        >
          Подтвердить
        </Button>
        <output data-testid="confirm-answer">{answer}</output>
        <Breakpoints />
      </Section>

      <Dialog open={dialogOpen} onOpenChange={setDialogOpen} title="Настройки" description="Пример диалога">
        <div className="flex flex-col gap-3 px-6 pb-6">
          <Input label="Название" id="dialog-title" />
          <Button onClick={() => setDialogOpen(false)}>Готово</Button>
        </div>
      </Dialog>
    </main>
  );
}

// Small pages for font-subset checks: each shows one script only.
function OneScript({ text }: { text: string }) {
  return <p className="p-6 text-2xl">{text}</p>;
}

// A long list in the shape of the chat list, for scrolling in the native rendering checks.
function LongList() {
  return (
    <div className="h-full overflow-auto bg-surface" data-scroll="" data-testid="long-list">
      {Array.from({ length: 2000 }, (_, i) => (
        <div key={i} className="flex items-center gap-3 px-4 py-2">
          <Avatar id={`u-${i}`} name={`Собеседник ${i + 1}`} size="md" online={i % 5 === 0} />
          <div className="flex min-w-0 flex-1 flex-col">
            <span className="truncate font-medium text-fg">Собеседник {i + 1}</span>
            <span className="truncate text-sm text-fg-muted">Последнее сообщение номер {i + 1}</span>
          </div>
          {i % 3 === 0 && <CountBadge count={(i % 40) + 1} />}
        </div>
      ))}
    </div>
  );
}

const view = new URLSearchParams(location.search).get("view");
const page =
  view === "latin" ? (
    <OneScript text="Plain Latin letters" />
  ) : view === "cyrillic" ? (
    <OneScript text="Кириллица" />
  ) : view === "list" ? (
    <LongList />
  ) : (
    <Gallery />
  );

createRoot(document.getElementById("root")!).render(
  <MotionConfig reducedMotion="user">
    <TooltipProvider>
      {page}
      <Toaster />
      <ConfirmHost />
    </TooltipProvider>
  </MotionConfig>,
);
