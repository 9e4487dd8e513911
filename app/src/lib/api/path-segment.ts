/**
 * One path parameter, percent-encoded as a URI component so that no value can add a segment, a
 * query or a fragment. The URL parser still reads "." and ".." as a step within the path, and an
 * empty value would merge two segments, so those are refused outright.
 */
export function pathSegment(value: string): string {
  if (value === "" || value === "." || value === "..") {
    throw new Error(`invalid path parameter: "${value}"`);
  }
  return encodeURIComponent(value);
}

/** A path built when the call is made, every interpolated value put in as one segment. */
export type LazyPath = () => string;

export function path(strings: TemplateStringsArray, ...params: string[]): LazyPath {
  return () => strings.reduce((built, part, i) => built + pathSegment(params[i - 1] ?? "") + part);
}
