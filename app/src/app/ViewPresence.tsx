import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

/*
 * A change of the root's view: the old view leaves (scale to 1.01), then the new one enters
 * (from scale 0.99), each in 0.22 s, fading out to the page's background and in from it. Fading
 * the view itself would make the engine, without a compositor, draw the whole window into an
 * offscreen layer on every frame of the fade, and the allocator keeps those window-sized buffers
 * after the fade; a veil of the background colour over the view, its share of background going
 * the other way, gives the same pixels with plain fills. The veil is there only while the view
 * comes or goes. Under the macOS sidebar material the page has no background of its own, so
 * there the view itself fades.
 *
 * The engine's own animations drive it (no animation library at start-up); where an engine has
 * none, a change of view is immediate. With reduced motion asked for, only the fade plays.
 */
const TIMING: KeyframeAnimationOptions = { duration: 220, easing: "cubic-bezier(0, 0, 0.58, 1)" };

type Phase = "shown" | "leaving" | "entering";

const pageHasBackground = () => document.documentElement.getAttribute("data-vibrancy") !== "true";
const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

/** Animates the view and its veil, answering once every animation has ended (at once without any). */
function play(view: HTMLElement, veil: HTMLElement | null, phase: "leaving" | "entering"): { done: Promise<void>; cancel(): void } {
  const leaving = phase === "leaving";
  const fill: FillMode = leaving ? "forwards" : "backwards";
  const run = (element: HTMLElement, keyframes: Keyframe[]) =>
    typeof element.animate === "function" ? [element.animate(keyframes, { ...TIMING, fill })] : [];
  const animations = [
    ...(reducedMotion() ? [] : run(view, leaving ? [{ transform: "scale(1)" }, { transform: "scale(1.01)" }] : [{ transform: "scale(0.99)" }, { transform: "scale(1)" }])),
    ...(veil
      ? run(veil, leaving ? [{ "--veil": 0 }, { "--veil": 1 }] : [{ "--veil": 1 }, { "--veil": 0 }])
      : run(view, leaving ? [{ opacity: 1 }, { opacity: 0 }] : [{ opacity: 0 }, { opacity: 1 }])),
  ];
  return {
    // A cancelled animation ends the phase too: it is cancelled only when the view goes anyway.
    done: Promise.all(animations.map((animation) => animation.finished.catch(() => undefined))).then(() => undefined),
    cancel: () => animations.forEach((animation) => animation.cancel()),
  };
}

export interface ViewPresenceProps<V extends string> {
  /** The view wanted now; the first one given is on screen already and does not animate in. */
  view: V;
  children(view: V): ReactNode;
}

/** The root's views, one at a time: a new one waits until the old one has left. */
export function ViewPresence<V extends string>({ view, children }: ViewPresenceProps<V>) {
  const [shown, setShown] = useState(view);
  const [phase, setPhase] = useState<Phase>("shown");
  const wanted = useRef(view);
  wanted.current = view;
  const element = useRef<HTMLDivElement>(null);
  const veil = useRef<HTMLDivElement>(null);
  const veiled = pageHasBackground();

  // A view that changes while another enters makes that one leave at once.
  useEffect(() => {
    if (view !== shown && phase !== "leaving") setPhase("leaving");
  }, [view, shown, phase]);

  useLayoutEffect(() => {
    if (phase === "shown" || !element.current) return;
    const animation = play(element.current, veiled ? veil.current : null, phase);
    let current = true;
    void animation.done.then(() => {
      if (!current) return;
      if (phase === "leaving") {
        setShown(wanted.current);
        setPhase("entering");
      } else {
        setPhase("shown");
      }
    });
    return () => {
      current = false;
      animation.cancel();
    };
  }, [phase, shown, veiled]);

  return (
    <div key={shown} ref={element} className="h-full">
      {children(shown)}
      {veiled && phase !== "shown" ? <div ref={veil} className="view-veil" aria-hidden="true" /> : null}
    </div>
  );
}
