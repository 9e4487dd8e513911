/**
 * Runs `next` once the document's first contentful paint has happened, so that work started
 * then (fetching and compiling the page's script) never holds that paint back. Where nothing
 * will paint (a hidden page) or the engine reports no paint timing, it runs at once; a paint
 * that takes longer than `atMostMs` does not hold it back either.
 */
export function afterFirstPaint(next: () => void, atMostMs = 1000): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    observer?.disconnect();
    clearTimeout(timer);
    document.removeEventListener("visibilitychange", run);
    next();
  };
  const painted = () => performance.getEntriesByName("first-contentful-paint").length > 0;
  const supported = typeof PerformanceObserver === "function" && PerformanceObserver.supportedEntryTypes?.includes("paint");
  if (!supported || document.visibilityState === "hidden" || painted()) {
    next();
    return;
  }
  // A task after the observer's answer: the painted frame is on its way to the screen by then.
  const observer: PerformanceObserver | undefined = new PerformanceObserver(() => {
    if (painted()) setTimeout(run, 0);
  });
  observer.observe({ type: "paint", buffered: true });
  document.addEventListener("visibilitychange", run);
  const timer = setTimeout(run, atMostMs);
}
