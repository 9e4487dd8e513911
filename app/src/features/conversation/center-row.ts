const STILL_FRAMES = 5;
const MOST_FRAMES = 180;
const READER_INPUT = ["wheel", "touchstart", "keydown", "pointerdown"] as const;

/**
 * Scrolls a row smoothly into the middle of its list. The engine gives up a smooth scroll when
 * the list's content changes size under it (rows out of sight take their real heights as they
 * are drawn, ListChunk's row box), which left a jumped-to message out of view; so once the list
 * has stood still for a few frames, a row still out of view is put in the middle at once. A
 * reader who scrolls, clicks or types meanwhile keeps their place.
 */
export function centerRow(row: HTMLElement, list: HTMLElement): void {
  row.scrollIntoView({ behavior: "smooth", block: "center" });
  let readerMoved = false;
  const onInput = () => {
    readerMoved = true;
  };
  for (const type of READER_INPUT) list.addEventListener(type, onInput, { passive: true });
  const done = () => {
    for (const type of READER_INPUT) list.removeEventListener(type, onInput);
  };
  let last = list.scrollTop;
  let still = 0;
  let frames = 0;
  const check = () => {
    if (readerMoved || !row.isConnected) return done();
    const top = list.scrollTop;
    still = top === last ? still + 1 : 0;
    last = top;
    if (still < STILL_FRAMES && ++frames < MOST_FRAMES) {
      requestAnimationFrame(check);
      return;
    }
    done();
    const box = row.getBoundingClientRect();
    const view = list.getBoundingClientRect();
    if (box.top < view.top || box.bottom > view.bottom) row.scrollIntoView({ block: "center" });
  };
  requestAnimationFrame(check);
}
