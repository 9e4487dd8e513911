/**
 * A scheduler for the query cache's notifications (`notifyManager.setScheduler`).
 *
 * The cache tells its observers of each change in a task of its own. Under live traffic every
 * event changes it in a task of its own too (an acknowledgement, the echo of the same message, a
 * receipt), so each event made React draw the conversation and the chat list's components again,
 * several times for every message of a queue being delivered. Here the notifications asked for
 * before the first of them has gone out go out with it, in one task, and React draws once for all
 * of them. None goes out later than it would have on its own.
 */
export function notifyTogether(
  later: (run: () => void) => void = (run) => void setTimeout(run, 0),
): (notify: () => void) => void {
  let waiting: (() => void)[] = [];
  return (notify) => {
    waiting.push(notify);
    if (waiting.length > 1) return;
    later(() => {
      // Those asked for while these go out wait for the next turn, as they would have.
      const due = waiting;
      waiting = [];
      for (const run of due) {
        try {
          run();
        } catch (error) {
          // One observer's failure is its own: the others are still told, and the error is
          // reported as an uncaught one, as it was from its own task.
          later(() => {
            throw error;
          });
        }
      }
    });
  };
}
