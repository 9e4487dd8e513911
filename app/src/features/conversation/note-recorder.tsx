import { lazyScreen } from "@/ui/lazy-screen";

/** The recording bar with the recorder, loaded when a note is first recorded; a row of its height meanwhile. */
export const NoteRecorderBar = lazyScreen(
  () => import("./NoteRecorderBar").then((module) => module.NoteRecorderBar),
  () => <div className="min-h-10 w-full" aria-busy="true" />,
);
