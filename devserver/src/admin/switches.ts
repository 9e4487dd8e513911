import type { ErrorCode } from "@vexo/shared";

/** What a switched operation does instead of its work. */
export type Fault =
  | { kind: "status"; status: number; code: ErrorCode; message: string }
  /** The connection is cut with no answer, as a network failure would. */
  | { kind: "drop" };

/** How many stopped operations a user's record keeps, newest last. */
const MAX_STOPPED_KEPT = 1000;

/** Every operation of the table, `ws:` frames included. */
export const ANY_OPERATION = "*";

/**
 * Test switches keyed by operation name: the REST operations by the page's names
 * (`chats.send`), socket frames as `ws:` and the frame type (`ws:message.send`).
 */
export class Switches {
  private readonly faults = new Map<string, { fault: Fault; left: number }[]>();
  private readonly delays = new Map<string, number>();
  /** Users whose network is down, each with the operations stopped since, oldest first. */
  private readonly cutOff = new Map<string, string[]>();

  /** The next `count` calls of the operation meet the fault instead of their answer. */
  failNext(operation: string, fault: Fault, count = 1): void {
    if (!Number.isInteger(count) || count < 1) throw new RangeError("count must be a whole number of at least 1");
    const queue = this.faults.get(operation) ?? [];
    queue.push({ fault, left: count });
    this.faults.set(operation, queue);
  }

  /** Holds every answer of the operation back for `ms`; 0 removes the delay. */
  setDelay(operation: string, ms: number): void {
    if (!Number.isFinite(ms) || ms < 0) throw new RangeError("a delay is 0 ms or more");
    if (ms === 0) this.delays.delete(operation);
    else this.delays.set(operation, ms);
  }

  take(operation: string): Fault | undefined {
    for (const key of [operation, ANY_OPERATION]) {
      const queue = this.faults.get(key);
      const head = queue?.[0];
      if (!queue || !head) continue;
      head.left -= 1;
      if (head.left === 0) queue.shift();
      if (queue.length === 0) this.faults.delete(key);
      return head.fault;
    }
    return undefined;
  }

  delayOf(operation: string): number {
    return this.delays.get(operation) ?? this.delays.get(ANY_OPERATION) ?? 0;
  }

  /** The user's network goes down (or comes back): their calls and socket sign-ins stop meanwhile. */
  setNetwork(userId: string, up: boolean): void {
    if (up) this.cutOff.delete(userId);
    else if (!this.cutOff.has(userId)) this.cutOff.set(userId, []);
  }

  /** Whether the user's network is down; an operation it stops is kept in their record. */
  stops(userId: string | undefined, operation: string): boolean {
    const stopped = userId === undefined ? undefined : this.cutOff.get(userId);
    if (stopped === undefined) return false;
    // A page retrying in a loop must not grow the record without end.
    if (stopped.length >= MAX_STOPPED_KEPT) stopped.shift();
    stopped.push(operation);
    return true;
  }

  /** The operations stopped since the user's network went down; empty while it is up. */
  stopped(userId: string): string[] {
    return [...(this.cutOff.get(userId) ?? [])];
  }

  clear(): void {
    this.faults.clear();
    this.delays.clear();
    this.cutOff.clear();
  }
}
