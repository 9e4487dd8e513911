import type { DoriDetails } from "@vexo/shared";
import type { Standing } from "@/hooks/data";
import { Composer } from "./Composer";

/** The composer's place at the bottom of a conversation; a chat of its own gets a composer of its own. */
export function ComposerSlot({ doriId, details }: { doriId: string; details: Standing<DoriDetails> | undefined }) {
  return <Composer key={doriId} doriId={doriId} details={details} />;
}
