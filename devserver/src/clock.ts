/**
 * The server's notion of now. Tests move it forward to expire codes and tokens without waiting;
 * it never goes back, so ids and times stay ordered.
 */
export class Clock {
  private offsetMs = 0;

  constructor(private readonly source: () => number = Date.now) {}

  now(): number {
    return this.source() + this.offsetMs;
  }

  advance(ms: number): void {
    if (!Number.isFinite(ms) || ms < 0) throw new RangeError("the clock only moves forward");
    this.offsetMs += ms;
  }

  /** ISO-8601 in UTC with `Z`, the only form times travel in. */
  iso(ms: number = this.now()): string {
    return new Date(ms).toISOString();
  }
}
