import { motion } from "framer-motion";
import type { ReactNode } from "react";
import { cn } from "@/ui";
import { SLIDE_SPRING } from "./motion";

/** A pane of the phone layout that covers what lies below it, sliding in from the right. */
export function SlideOver({ layer, name, children }: { layer: 30 | 40; name: string; children: ReactNode }) {
  return (
    <motion.div
      data-pane={name}
      data-layer={layer}
      className={cn("absolute inset-0 flex flex-col bg-bg", layer === 30 ? "z-30" : "z-40")}
      initial={{ x: "100%" }}
      animate={{ x: 0 }}
      exit={{ x: "100%" }}
      transition={SLIDE_SPRING}
    >
      {children}
    </motion.div>
  );
}
