import { lazy, Suspense, useRef, useState, type ComponentType, type ReactNode } from "react";

// Screens the start does not show come as chunks of their own, loaded the first time they are
// shown: the page's thread then parses and compiles only what the first view needs, and the web
// process keeps no code for screens this run never opens.

export interface LazyScreen<P extends object> {
  (props: P): ReactNode;
  /** Starts loading the chunk, so that a screen about to open finds it loaded. */
  preload(): Promise<unknown>;
}

/**
 * A component whose module loads on first render (or on `preload`). Until it has loaded,
 * `fallback` stands in its place: what the layout shows there meanwhile (nothing, unless the
 * screen's place has a skeleton of its own).
 */
export function lazyScreen<P extends object>(
  load: () => Promise<ComponentType<P>>,
  fallback: (props: P) => ReactNode = () => null,
): LazyScreen<P> {
  let loading: Promise<{ default: ComponentType<P> }> | undefined;
  let loaded: ComponentType<P> | undefined;
  const preload = () => {
    // A failed load is not kept, so that the next showing asks again.
    loading ??= load().then(
      (component) => {
        loaded = component;
        return { default: component };
      },
      (error: unknown) => {
        loading = undefined;
        throw error;
      },
    );
    return loading;
  };
  // lazy() types its result with the props of a ref-taking component, which a generic P cannot
  // be checked against; the loaded component is the one `load` gave, with exactly P.
  const Pending = lazy(preload) as unknown as ComponentType<P>;
  function Screen(props: P) {
    // A screen whose module is already there renders it at once, as a static import would; the
    // choice is made once per mounting, so the screen keeps its state when the module arrives.
    const [Loaded] = useState(() => loaded);
    if (Loaded) return <Loaded {...props} />;
    return (
      <Suspense fallback={fallback(props)}>
        <Pending {...props} />
      </Suspense>
    );
  }
  return Object.assign(Screen, { preload });
}

/**
 * Renders `children` from the first time `asked` is true on: a screen that opens from state (a
 * dialog, the call screens) is not loaded before it is first asked for, and stays mounted
 * afterwards so that it closes with its own animation.
 */
export function OnceAsked({ asked, children }: { asked: boolean; children: ReactNode }) {
  const seen = useRef(false);
  if (asked) seen.current = true;
  return seen.current ? children : null;
}
