import { motion } from "framer-motion";
import { Lock, Sparkles, Zap } from "lucide-react";
import type { ReactNode } from "react";
import { ServerButton } from "@/ui/ServerDialog";
import { Button, LogoMark } from "@/ui";

const FEATURES: { icon: ReactNode; title: string; text: string }[] = [
  { icon: <Lock size={18} />, title: "Сквозное шифрование", text: "Личные чаты защищены ключами на ваших устройствах" },
  { icon: <Zap size={18} />, title: "Мгновенно", text: "Сообщения, статусы и «печатает…» в реальном времени" },
  { icon: <Sparkles size={18} />, title: "Красиво везде", text: "macOS, Android и Windows — один аккаунт" },
];

export interface WelcomeStepProps {
  revoked: boolean;
  onStart: () => void;
  /** The Google sign-in button. */
  google: ReactNode;
}

export function WelcomeStep({ revoked, onStart, google }: WelcomeStepProps) {
  return (
    <div className="flex flex-col items-center gap-6 text-center">
      <motion.div animate={{ y: [0, -6, 0] }} transition={{ duration: 4, repeat: Infinity, ease: "easeInOut" }}>
        <LogoMark size={84} />
      </motion.div>
      <div className="flex flex-col gap-2">
        <h1 className="text-[26px] leading-tight font-semibold tracking-tight text-fg">
          Добро пожаловать в <span className="text-accent-gradient whitespace-nowrap">vexo chat</span>
        </h1>
        <p className="text-[15px] text-muted">Быстрый и приватный мессенджер для общения с близкими и командой</p>
      </div>
      {revoked ? (
        <p role="status" className="w-full rounded-control bg-danger-soft px-4 py-3 text-sm text-danger">
          Сеанс завершён на другом устройстве. Войдите снова.
        </p>
      ) : null}
      <ul className="flex w-full flex-col gap-3 text-left">
        {FEATURES.map((feature, index) => (
          <motion.li
            key={feature.title}
            className="flex items-start gap-3"
            initial={{ opacity: 0, y: 8 }}
            animate={{ opacity: 1, y: 0 }}
            transition={{ delay: 0.1 + index * 0.08 }}
          >
            <span className="flex size-9 shrink-0 items-center justify-center rounded-xl bg-accent-soft text-accent" aria-hidden="true">
              {feature.icon}
            </span>
            <span className="flex flex-col">
              <span className="text-[15px] font-semibold text-fg">{feature.title}</span>
              <span className="text-sm text-muted">{feature.text}</span>
            </span>
          </motion.li>
        ))}
      </ul>
      <div className="flex w-full flex-col gap-2">
        <Button size="lg" block onClick={onStart}>
          Начать
        </Button>
        {google}
      </div>
      <ServerButton />
    </div>
  );
}
