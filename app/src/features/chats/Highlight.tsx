import { snippet } from "./snippet";

/** A found message's text from a little before the query, the query itself marked. */
export function Highlight({ text, query }: { text: string; query: string }) {
  const { text: shown, mark } = snippet(text, query);
  if (mark === null) return <>{shown}</>;
  const end = mark.start + mark.length;
  return (
    <>
      {shown.slice(0, mark.start)}
      <mark className="rounded-[4px] bg-accent-soft px-0.5 text-accent">{shown.slice(mark.start, end)}</mark>
      {shown.slice(end)}
    </>
  );
}
