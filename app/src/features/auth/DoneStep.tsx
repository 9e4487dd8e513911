import { motion } from "framer-motion";
import { Check } from "lucide-react";

export function DoneStep() {
  return (
    <div className="flex flex-col items-center gap-4 py-6 text-center">
      <motion.span
        className="bg-accent-gradient flex size-20 items-center justify-center rounded-full text-white"
        initial={{ scale: 0, rotate: -30 }}
        animate={{ scale: 1, rotate: 0 }}
        transition={{ type: "spring", stiffness: 320, damping: 16 }}
      >
        <Check size={40} strokeWidth={3} aria-hidden="true" />
      </motion.span>
      <h1 className="text-2xl font-semibold tracking-tight text-fg">Всё готово!</h1>
      <p className="text-[15px] text-muted">Открываем ваши чаты…</p>
    </div>
  );
}
