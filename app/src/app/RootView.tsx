import { motion, type Variants } from "framer-motion";
import type { ReactNode } from "react";

/*
 * A change of view fades the old view out to the page's background and the new one in from it.
 * Fading the view itself would make the engine, without a compositor, draw the whole window
 * into an offscreen layer on every frame of the fade, and the allocator keeps those
 * window-sized buffers after the fade; a veil of the background colour over the view, its
 * alpha going the other way, gives the same pixels with plain fills. Under the macOS sidebar
 * material the page has no background of its own, so there the view itself fades.
 */
const TRANSITION = { duration: 0.22 };

const VIEW: Variants = {
  entering: { scale: 0.99 },
  shown: { scale: 1 },
  leaving: { scale: 1.01 },
};

const FADING_VIEW: Variants = {
  entering: { opacity: 0, scale: 0.99 },
  shown: { opacity: 1, scale: 1 },
  leaving: { opacity: 0, scale: 1.01 },
};

// The veil's --veil is the share of background over the view (components.css, .view-veil).
// At rest it is fully transparent, which the engine does not paint, and lets the pointer through.
const VEIL: Variants = {
  entering: { "--veil": 1 },
  shown: { "--veil": 0 },
  leaving: { "--veil": 1 },
};

const pageHasBackground = () => document.documentElement.getAttribute("data-vibrancy") !== "true";

/** One view of the root, inside AnimatePresence (keyed by the view). */
export function RootView({ children }: { children: ReactNode }) {
  const veiled = pageHasBackground();
  return (
    <motion.div
      className="h-full"
      variants={veiled ? VIEW : FADING_VIEW}
      initial="entering"
      animate="shown"
      exit="leaving"
      transition={TRANSITION}
    >
      {children}
      {veiled ? <motion.div className="view-veil" aria-hidden="true" variants={VEIL} transition={TRANSITION} /> : null}
    </motion.div>
  );
}
