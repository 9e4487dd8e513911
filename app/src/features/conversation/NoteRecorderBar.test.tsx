import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OutboxFile } from "@/db";
import { ApiError } from "@/lib/api-error";
import { FakeMediaRecorder, fakeStream } from "@/lib/recorder/media-fixture";
import { TooltipProvider, useToasts } from "@/ui";
import { NoteRecorderBar } from "./NoteRecorderBar";

const upload = vi.hoisted(() => vi.fn());
const enqueue = vi.hoisted(() => vi.fn());
vi.mock("@/lib/media", () => ({ uploadAttachment: upload }));
vi.mock("@/lib/services", () => ({ services: () => ({ outbox: { enqueue } }) }));

const uploaded: OutboxFile = { attachmentId: "a1", name: "voice.webm", mime: "audio/webm", size: 4, kind: "voice" };
let capture: ReturnType<typeof fakeStream>;
let getUserMedia: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"] });
  FakeMediaRecorder.created = [];
  FakeMediaRecorder.supported = new Set(FakeMediaRecorder.DEFAULT_SUPPORTED);
  capture = fakeStream(["audio", "video"]);
  getUserMedia = vi.fn(async () => capture.stream);
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  vi.stubGlobal("navigator", { ...navigator, mediaDevices: { getUserMedia } });
  vi.stubGlobal("AudioContext", undefined);
  upload.mockReset().mockResolvedValue(uploaded);
  enqueue.mockReset().mockResolvedValue({});
  useToasts.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const toasts = () => useToasts.getState().toasts.map((t) => [t.message, t.tone]);
const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The bar as the composer shows it: gone once it reports it is done. */
function open(props: { kind?: "voice" | "video_note"; encrypted?: boolean; replyToId?: string } = {}) {
  const onDone = vi.fn();
  function Composer() {
    const [shown, setShown] = useState(true);
    return shown ? (
      <NoteRecorderBar
        kind={props.kind ?? "voice"}
        doriId="d1"
        encrypted={props.encrypted ?? false}
        replyToId={props.replyToId}
        onDone={() => {
          onDone();
          setShown(false);
        }}
      />
    ) : null;
  }
  render(
    <TooltipProvider>
      <Composer />
    </TooltipProvider>,
  );
  return onDone;
}

const sendButton = () => screen.getByRole("button", { name: "Отправить запись" });

describe("NoteRecorderBar", () => {
  it("drops a recording of 500 ms as too short and sends nothing", async () => {
    const onDone = open();
    await elapse(0);
    await elapse(500);
    fireEvent.click(sendButton());
    await elapse(0);
    expect(toasts()).toEqual([["Слишком короткая запись", "info"]]);
    expect(upload).not.toHaveBeenCalled();
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(capture.tracks.every((t) => t.stop.mock.calls.length > 0)).toBe(true);
  });

  it("says so when the recorder delivered nothing", async () => {
    open();
    await elapse(0);
    FakeMediaRecorder.created[0]!.lastChunk = new Blob([]);
    await elapse(2000);
    fireEvent.click(sendButton());
    await elapse(0);
    expect(toasts()).toEqual([["Не удалось записать звук на этом устройстве", "error"]]);
    expect(upload).not.toHaveBeenCalled();
  });

  it("sends a voice note with its length and waveform, in reply, for the chat's encryption", async () => {
    const onDone = open({ encrypted: true, replyToId: "m7" });
    await elapse(0);
    expect(getUserMedia.mock.calls[0]![0]).not.toHaveProperty("video");
    await elapse(3000);
    fireEvent.click(sendButton());
    await elapse(0);
    expect(upload).toHaveBeenCalledTimes(1);
    const [file, encrypted, progress, note] = upload.mock.calls[0]!;
    expect([(file as File).type, encrypted, progress]).toEqual(["audio/webm", true, undefined]);
    expect(note).toEqual({ kind: "voice", durationMs: 3000, waveform: "A".repeat(86) + "==" });
    expect(enqueue).toHaveBeenCalledWith("d1", "", { replyToId: "m7", files: [uploaded] });
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("sends a video note by itself once a minute has passed, without a waveform", async () => {
    const onDone = open({ kind: "video_note" });
    expect(screen.getByText("Включаем камеру…")).toBeTruthy();
    await elapse(0);
    expect(screen.getByText("Запись видеосообщения")).toBeTruthy();
    await elapse(59_800);
    expect(upload).not.toHaveBeenCalled();
    expect(screen.getByTestId("note-clock").textContent).toBe("1:00");
    await elapse(200);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(upload.mock.calls[0]![3]).toEqual({ kind: "video_note", durationMs: 60_000 });
    expect(enqueue).toHaveBeenCalledWith("d1", "", { files: [uploaded] });
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("sends a voice note stopped by the hour limit with the limit as its length", async () => {
    // The capture answers 50 ms late, so the tick that meets the limit comes 150 ms past it.
    getUserMedia.mockImplementation(() => new Promise((resolve) => setTimeout(() => resolve(capture.stream), 50)));
    open();
    await elapse(50);
    await elapse(3_600_000);
    expect(upload).not.toHaveBeenCalled();
    await elapse(200);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(upload.mock.calls[0]![3]).toMatchObject({ kind: "voice", durationMs: 3_600_000 });
  });

  it.each([
    ["NotAllowedError", "Нет доступа к микрофону или камере. Разрешите его в настройках системы"],
    ["SecurityError", "Нет доступа к микрофону или камере. Разрешите его в настройках системы"],
    ["NotFoundError", "Микрофон или камера не найдены"],
    ["NotReadableError", "Не удалось начать запись"],
  ])("closes with the device text when capture fails with %s", async (name, text) => {
    getUserMedia.mockRejectedValue(new DOMException("refused", name));
    const onDone = open();
    await elapse(0);
    expect(toasts()).toEqual([[text, "error"]]);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(FakeMediaRecorder.created).toEqual([]);
  });

  it("discards the recording with the bin", async () => {
    const onDone = open();
    await elapse(0);
    await elapse(5000);
    fireEvent.click(screen.getByRole("button", { name: "Отменить запись" }));
    await elapse(1000);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(FakeMediaRecorder.created[0]!.state).toBe("inactive");
    expect(capture.tracks.every((t) => t.stop.mock.calls.length === 1)).toBe(true);
    expect(upload).not.toHaveBeenCalled();
  });

  it("cancels a recorder that becomes ready after the bar closed", async () => {
    let ready: (stream: MediaStream) => void = () => undefined;
    getUserMedia.mockImplementation(() => new Promise((resolve) => (ready = resolve)));
    open();
    cleanup();
    await act(async () => ready(capture.stream));
    expect(FakeMediaRecorder.created[0]!.state).toBe("inactive");
    expect(capture.tracks.every((t) => t.stop.mock.calls.length === 1)).toBe(true);
  });

  it("sends once when the button and the limit race", async () => {
    open({ kind: "video_note" });
    await elapse(0);
    await elapse(59_900);
    fireEvent.click(sendButton());
    fireEvent.click(sendButton());
    await elapse(500);
    expect(upload).toHaveBeenCalledTimes(1);
  });

  it("shows the failure of the upload and closes", async () => {
    upload.mockRejectedValue(new ApiError({ status: 0, code: "network", message: "offline" }));
    const onDone = open();
    await elapse(0);
    await elapse(1000);
    fireEvent.click(sendButton());
    await elapse(0);
    expect(toasts()).toEqual([["Нет соединения с сервером", "error"]]);
    expect(enqueue).not.toHaveBeenCalled();
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("keeps send disabled until the recorder is ready", async () => {
    getUserMedia.mockImplementation(() => new Promise((resolve) => setTimeout(() => resolve(capture.stream), 300)));
    open();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
    await elapse(300);
    expect((sendButton() as HTMLButtonElement).disabled).toBe(false);
  });
});
