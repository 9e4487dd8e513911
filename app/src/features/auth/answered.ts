/** A sign-in answer that must carry a record: an empty one fails like any other broken answer. */
export function answered<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`empty ${what} answer`);
  return value;
}
