/**
 * Plays a script animation on the element that holds nothing once it ends, and lets go of the
 * element then. The desktop window's engine keeps every element a script animation ran on, with
 * its whole subtree, for the life of the page — after it has left the document and after the
 * animation was cancelled — until the animation's effect is taken away. A message row that rose
 * in and was later emptied out of the list would otherwise stay in memory for good (2,000 rows of
 * eight bubbles added and removed kept 73 MiB; with the effect taken away, 4.6 MiB). It keeps the
 * animation itself, with its listeners, for as long as the animation has a timeline: one
 * animation and one listener more for every message that ever arrived, unless the timeline goes
 * too.
 */
export function playOnce(element: Element, keyframes: Keyframe[], options: KeyframeAnimationOptions): Animation | undefined {
  if (typeof element.animate !== "function") return undefined;
  const animation = element.animate(keyframes, { ...options, fill: "none" });
  const release = () => {
    animation.effect = null;
    // Where the timeline cannot be changed, the animation stays; it holds nothing now.
    try {
      animation.timeline = null;
    } catch {
      /* kept by the engine, empty */
    }
  };
  animation.addEventListener("finish", release, { once: true });
  animation.addEventListener("cancel", release, { once: true });
  return animation;
}
