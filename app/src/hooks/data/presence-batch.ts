import type { Presence } from "@vexo/shared";
import { PRESENCE_IDS_MAX } from "@vexo/shared/constants";

export interface PresenceBatchDeps {
  fetch(userIds: string[]): Promise<{ presence: Presence[] } | undefined>;
  apply(presence: Presence[]): void;
  /** Runs the gathered requests; by default on the next task. */
  schedule?: (run: () => void) => void;
}

export interface PresenceBatcher {
  request(userId: string): void;
}

/**
 * Gathers the presence wanted during one tick into one request (or one per hundred users): a
 * list of avatars mounting together would otherwise ask once per avatar. Failures are ignored;
 * the entries stay as the realtime events left them.
 */
export function createPresenceBatcher(deps: PresenceBatchDeps): PresenceBatcher {
  const schedule = deps.schedule ?? ((run) => void setTimeout(run, 0));
  let pending = new Set<string>();

  const flush = () => {
    const ids = [...pending];
    pending = new Set();
    for (let at = 0; at < ids.length; at += PRESENCE_IDS_MAX) {
      deps
        .fetch(ids.slice(at, at + PRESENCE_IDS_MAX))
        .then((answer) => {
          if (answer) deps.apply(answer.presence);
        })
        .catch(() => {});
    }
  };

  return {
    request(userId) {
      if (pending.size === 0) schedule(flush);
      pending.add(userId);
    },
  };
}
