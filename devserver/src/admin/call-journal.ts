/** One REST call as the server answered it. */
export interface AnsweredCall {
  method: string;
  /** The path, without the query. */
  path: string;
  status: number;
  /** Whether it carried a bearer token. */
  withToken: boolean;
}

/** How many answered calls the journal keeps, newest last. */
const MAX_KEPT = 2000;

/**
 * The REST calls the server has answered, in the order their answers went out: tests read back
 * what a page sent when they cannot watch its traffic themselves (the desktop host's own HTTP).
 */
export class CallJournal {
  private readonly calls: AnsweredCall[] = [];

  record(call: AnsweredCall): void {
    this.calls.push(call);
    if (this.calls.length > MAX_KEPT) this.calls.splice(0, this.calls.length - MAX_KEPT);
  }

  all(): AnsweredCall[] {
    return [...this.calls];
  }
}
