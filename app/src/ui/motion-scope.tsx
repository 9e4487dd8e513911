import { MotionConfig } from "framer-motion";
import type { ReactNode } from "react";

/**
 * The animation settings of everything the animation library draws: animations follow the
 * system's reduced-motion preference. The library comes with the screens that animate (this
 * module loads with them), so each such screen mounts inside one.
 */
export function MotionScope({ children }: { children?: ReactNode }) {
  return <MotionConfig reducedMotion="user">{children}</MotionConfig>;
}
