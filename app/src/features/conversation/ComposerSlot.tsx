import type { DoriDetails } from "@vexo/shared";

/** The composer's place at the bottom of a conversation, kept until the composer is in. */
export function ComposerSlot(_props: { doriId: string; details: DoriDetails | undefined }) {
  return <div data-testid="composer-slot" className="glass h-[68px] shrink-0 border-t border-line" />;
}
