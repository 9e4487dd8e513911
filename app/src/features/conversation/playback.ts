// Only one voice note, video note or video plays at a time across the page: starting one
// pauses whichever played before.

let playing: HTMLMediaElement | null = null;

export function claimPlayback(element: HTMLMediaElement): void {
  if (playing && playing !== element) playing.pause();
  playing = element;
}

/** Forgets an element that goes away, so a later claim does not reach into a removed player. */
export function releasePlayback(element: HTMLMediaElement): void {
  if (playing === element) playing = null;
}
