import type { DoriDetails, DoriSummary } from "@vexo/shared";
import { fixtures } from "@vexo/shared/fixtures";
import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useRowContext } from "./use-row-context";

afterEach(cleanup);

const me = { id: fixtures.me.id, displayName: "Анна" };
const summary = structuredClone(fixtures.doriDetails) as DoriSummary;
const details = structuredClone(fixtures.doriDetails) as DoriDetails;
const arrived = { ...fixtures.message, id: "01900000-0000-7000-8000-000000000099" };

describe("the rows' context", () => {
  it.each<{ name: string; next: () => [DoriSummary, DoriDetails]; same: boolean }>([
    {
      name: "stays the same object when a message arrives and the chat's summary and details are new objects",
      next: () => [{ ...summary, lastMessage: arrived, unreadCount: 4 }, { ...details, lastMessage: arrived }],
      same: true,
    },
    { name: "changes with the members whose names the rows show", next: () => [summary, { ...details, members: [...details.members] }], same: false },
    { name: "changes with the user's role", next: () => [summary, { ...details, role: "member" }], same: false },
    { name: "changes when the chat turns reactions off", next: () => [summary, { ...details, reactionsEnabled: false }], same: false },
  ])("$name", ({ next, same }) => {
    const { result, rerender } = renderHook(({ s, d }) => useRowContext(s, d, me), { initialProps: { s: summary, d: details } });
    const first = result.current;
    const [s, d] = next();
    rerender({ s, d });
    expect(result.current === first).toBe(same);
  });
});
