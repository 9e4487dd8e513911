import { describe, expect, it } from "vitest";
import { notifyTogether } from "./notify-together";

/** A hand-turned task queue: `turn` runs the tasks queued so far, each in order. */
function tasks() {
  const queued: (() => void)[] = [];
  return {
    later: (run: () => void) => void queued.push(run),
    get size() {
      return queued.length;
    },
    turn() {
      const now = queued.splice(0);
      for (const run of now) run();
    },
  };
}

describe("notifyTogether", () => {
  it("sends the notifications asked for before the first goes out in one task, in order", () => {
    const queue = tasks();
    const schedule = notifyTogether(queue.later);
    const told: string[] = [];
    schedule(() => told.push("ack"));
    schedule(() => told.push("echo"));
    schedule(() => told.push("receipt"));
    expect(queue.size).toBe(1);
    queue.turn();
    expect(told).toEqual(["ack", "echo", "receipt"]);
  });

  it("leaves a notification asked for while others go out to a task of its own", () => {
    const queue = tasks();
    const schedule = notifyTogether(queue.later);
    const told: string[] = [];
    schedule(() => {
      told.push("first");
      schedule(() => told.push("from inside"));
    });
    queue.turn();
    expect(told).toEqual(["first"]);
    expect(queue.size).toBe(1);
    queue.turn();
    expect(told).toEqual(["first", "from inside"]);
    // And the scheduler starts afresh afterwards.
    schedule(() => told.push("again"));
    queue.turn();
    expect(told).toEqual(["first", "from inside", "again"]);
  });

  it("still tells the others when one observer throws, and reports the error in a task of its own", () => {
    const queue = tasks();
    const schedule = notifyTogether(queue.later);
    const told: string[] = [];
    const broken = new Error("observer failed");
    schedule(() => told.push("before"));
    schedule(() => {
      throw broken;
    });
    schedule(() => told.push("after"));
    expect(() => queue.turn()).not.toThrow();
    expect(told).toEqual(["before", "after"]);
    expect(queue.size).toBe(1);
    expect(() => queue.turn()).toThrow(broken);
  });

  it("goes out on the page's timers by default, in the next task", async () => {
    const schedule = notifyTogether();
    const told: number[] = [];
    schedule(() => told.push(1));
    schedule(() => told.push(2));
    expect(told).toEqual([]);
    await new Promise((done) => setTimeout(done, 0));
    expect(told).toEqual([1, 2]);
  });
});
