import type { ComponentType } from "react";
import { lazyScreen, type LazyScreen } from "./lazy-screen";

/**
 * A screen drawn with the animation library, loaded as a chunk of its own (see lazyScreen)
 * together with the library's settings, inside which it mounts (ui/motion-scope).
 */
export function animatedScreen<P extends object>(load: () => Promise<ComponentType<P>>): LazyScreen<P> {
  return lazyScreen(() =>
    Promise.all([load(), import("./motion-scope")]).then(([Screen, { MotionScope }]) => {
      function Animated(props: P) {
        return (
          <MotionScope>
            <Screen {...props} />
          </MotionScope>
        );
      }
      return Animated;
    }),
  );
}
