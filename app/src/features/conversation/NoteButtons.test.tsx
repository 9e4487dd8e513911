import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { storedNoteMode, type NoteKind } from "@/lib/recorder";
import { FakeMediaRecorder } from "@/lib/recorder/media-fixture";
import { TooltipProvider } from "@/ui";
import { NoteButtons } from "./NoteButtons";

beforeEach(() => {
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  vi.stubGlobal("navigator", { ...navigator, mediaDevices: { getUserMedia: async () => undefined } });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
});

/** The buttons as the composer keeps them: its mode starts from the stored one. */
function Composer({ onRecord }: { onRecord: (mode: NoteKind) => void }) {
  const [mode, setMode] = useState<NoteKind>(storedNoteMode);
  return <NoteButtons mode={mode} onModeChange={setMode} onRecord={() => onRecord(mode)} />;
}

const show = (onRecord = vi.fn()) => {
  const view = render(
    <TooltipProvider>
      <Composer onRecord={onRecord} />
    </TooltipProvider>,
  );
  return { onRecord, view };
};

describe("NoteButtons", () => {
  it("switches between voice and video notes and keeps the choice over a reload", () => {
    const { onRecord } = show();
    fireEvent.click(screen.getByRole("button", { name: "Записать голосовое (нажмите ещё раз, чтобы отправить)" }));
    expect(onRecord).toHaveBeenLastCalledWith("voice");

    fireEvent.click(screen.getByRole("button", { name: "Переключить на видеосообщение" }));
    expect(localStorage.getItem("vexo.noteMode")).toBe("video_note");
    fireEvent.click(screen.getByRole("button", { name: "Записать видеосообщение" }));
    expect(onRecord).toHaveBeenLastCalledWith("video_note");

    cleanup();
    show();
    expect(screen.getByRole("button", { name: "Записать видеосообщение" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Переключить на голосовое" }));
    expect(localStorage.getItem("vexo.noteMode")).toBe("voice");
  });

  it.each([
    ["without a recorder", () => vi.stubGlobal("MediaRecorder", undefined)],
    ["without media capture", () => vi.stubGlobal("navigator", { ...navigator, mediaDevices: undefined })],
  ])("is absent %s", (_, take) => {
    take();
    const { view } = show();
    expect(view.container.querySelectorAll("button")).toHaveLength(0);
  });
});
