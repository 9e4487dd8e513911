import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TOAST_LIFETIME_MS, toast, useToasts } from "./toast";

const messages = () => useToasts.getState().toasts.map((t) => t.message);

beforeEach(() => {
  vi.useFakeTimers();
  useToasts.setState({ toasts: [] });
});
afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
});

describe("toast queue", () => {
  it("numbers toasts upwards and defaults the tone to info", () => {
    toast("a");
    toast("b", "error");
    const [a, b] = useToasts.getState().toasts;
    expect(a).toMatchObject({ message: "a", tone: "info" });
    expect(b).toMatchObject({ message: "b", tone: "error" });
    expect(b!.id).toBe(a!.id + 1);
  });

  it("removes a toast 4200 ms after it was pushed", () => {
    toast("first");
    vi.advanceTimersByTime(1000);
    toast("second");
    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 1000 - 1);
    expect(messages()).toEqual(["first", "second"]);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(["second"]);
    vi.advanceTimersByTime(1000);
    expect(messages()).toEqual([]);
  });

  it("keeps the three newest, and the pushed-out toast's timer removes nothing else", () => {
    toast("1");
    vi.advanceTimersByTime(100);
    ["2", "3", "4"].forEach((m) => toast(m));
    expect(messages()).toEqual(["2", "3", "4"]);
    vi.advanceTimersByTime(TOAST_LIFETIME_MS - 100);
    expect(messages()).toEqual(["2", "3", "4"]);
  });

  it("dismisses by id at once, and ignores an id that is gone", () => {
    toast("a");
    toast("b");
    const [a] = useToasts.getState().toasts;
    useToasts.getState().dismiss(a!.id);
    expect(messages()).toEqual(["b"]);
    const before = useToasts.getState();
    useToasts.getState().dismiss(a!.id);
    useToasts.getState().dismiss(9999);
    expect(useToasts.getState()).toBe(before);
  });
});
