import { motion, PresenceContext, useIsPresent, type Variants } from "framer-motion";
import { useContext, useState, type ReactNode } from "react";

/*
 * A change of view fades the old view out to the page's background and the new one in from it.
 * Fading the view itself would make the engine, without a compositor, draw the whole window
 * into an offscreen layer on every frame of the fade, and the allocator keeps those
 * window-sized buffers after the fade; a veil of the background colour over the view, its
 * alpha going the other way, gives the same pixels with plain fills. The veil is there only
 * while the view comes or goes. Under the macOS sidebar material the page has no background of
 * its own, so there the view itself fades.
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

const pageHasBackground = () => document.documentElement.getAttribute("data-vibrancy") !== "true";

/** Its --veil is the share of background over the view (components.css, .view-veil). */
function Veil({ from, to }: { from: number; to: number }) {
  return <motion.div className="view-veil" aria-hidden="true" initial={{ "--veil": from }} animate={{ "--veil": to }} transition={TRANSITION} />;
}

/** One view of the root, inside AnimatePresence (keyed by the view). */
export function RootView({ children }: { children: ReactNode }) {
  const present = useIsPresent();
  // The first view is already on screen when AnimatePresence does not animate it in.
  const [settled, setSettled] = useState(useContext(PresenceContext)?.initial === false);
  const veiled = pageHasBackground();
  return (
    <motion.div
      className="h-full"
      variants={veiled ? VIEW : FADING_VIEW}
      initial="entering"
      animate="shown"
      exit="leaving"
      transition={TRANSITION}
      onAnimationComplete={(definition) => {
        if (definition === "shown") setSettled(true);
      }}
    >
      {children}
      {!veiled ? null : !present ? <Veil key="leaving" from={0} to={1} /> : settled ? null : <Veil key="entering" from={1} to={0} />}
    </motion.div>
  );
}
