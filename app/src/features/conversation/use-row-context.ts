import type { DoriDetails, DoriSummary, Me } from "@vexo/shared";
import type { Standing } from "@/hooks/data";
import { useMemo } from "react";
import { nameOf } from "./names";
import { rowContext, type RowContext } from "./row-props";

/**
 * What every bubble of the chat is decided by, the same object for as long as its values stay.
 * The summary and the details are new objects with every message that arrives (their last
 * message, the unread count); followed as objects, they would draw every row again each time.
 */
export function useRowContext(
  summary: Standing<DoriSummary> | undefined,
  details: Standing<DoriDetails> | undefined,
  me: Pick<Me, "id" | "displayName"> | null,
): RowContext {
  const peer = summary?.peer;
  const members = details?.members;
  const names = useMemo(
    () => nameOf(members === undefined ? undefined : { members }, me, peer === undefined ? undefined : { peer }),
    [members, me, peer],
  );
  const fresh = rowContext(summary, details, me?.id ?? "", names);
  const { meId, channel, group, admin, channelTitle, signMessages, reactionsEnabled, nameOf: named } = fresh;
  return useMemo(() => fresh, [meId, channel, group, admin, channelTitle, signMessages, reactionsEnabled, named]);
}
