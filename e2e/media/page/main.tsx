import "./media.css";
import "../support/media-window";
import type { Message } from "@vexo/shared";
import { QueryClientProvider } from "@tanstack/react-query";
import { MotionConfig } from "framer-motion";
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { MessageAttachments } from "@/features/conversation/MessageAttachments";
import { NoteButtons } from "@/features/conversation/NoteButtons";
import { preloadPlayers } from "@/features/conversation/note-players";
import { NoteRecorderBar } from "@/features/conversation/NoteRecorderBar";
import { fromBase64 } from "@/lib/base64";
import { mediaSrc, uploadAttachment, uploadAvatar } from "@/lib/media";
import { packWaveform, storedNoteMode, type NoteKind } from "@/lib/recorder";
import { services } from "@/lib/services";
import { useOutbox } from "@/stores/outbox";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { Toaster, TooltipProvider } from "@/ui";
import { signInPage } from "../../web/page/signed-in";
import type { FileSpec, MediaPage } from "../support/media-window";

// One signed-in user's page over the browser platform and a development server, drawing the
// attachment views of a chat's history; never shipped.

let showMessages: (messages: Message[]) => void = () => undefined;
// Asked for before the first render has run its effects, the chat waits here.
let notesChat: string | null = null;
let showNotes: (doriId: string) => void = (doriId) => {
  notesChat = doriId;
};

/** The composer's note corner: the record buttons, and the bar while recording. */
function NoteCorner() {
  const [doriId, setDoriId] = useState<string | null>(notesChat);
  const [mode, setMode] = useState<NoteKind>(storedNoteMode);
  const [recording, setRecording] = useState(false);
  useEffect(() => {
    showNotes = setDoriId;
    if (notesChat !== null) setDoriId(notesChat);
  }, []);
  if (doriId === null) return null;
  return (
    <div className="mx-4 mt-[280px] flex items-center gap-2" data-testid="note-corner">
      {recording ? (
        <NoteRecorderBar kind={mode} doriId={doriId} encrypted={false} onDone={() => setRecording(false)} />
      ) : (
        <NoteButtons mode={mode} onModeChange={setMode} onRecord={() => setRecording(true)} />
      )}
    </div>
  );
}

function Conversation() {
  const [messages, setMessages] = useState<Message[]>([]);
  useEffect(() => {
    showMessages = setMessages;
  }, []);
  const meId = useSession((state) => state.me?.id);
  return (
    <div className="flex flex-col gap-3 p-4" data-testid="conversation">
      {messages.map((message) => {
        const mine = message.senderId === meId;
        return (
          <div
            key={message.id}
            data-message-id={message.id}
            className={mine ? "bg-accent-gradient self-end rounded-[20px] p-2 text-white" : "self-start rounded-[20px] bg-bubble-in p-2 text-bubble-in-fg"}
          >
            <MessageAttachments attachments={message.attachments} mine={mine} />
          </div>
        );
      })}
    </div>
  );
}

async function picture(spec: Extract<FileSpec, { type: "picture" }>): Promise<Blob> {
  const canvas = new OffscreenCanvas(spec.width, spec.height);
  const context = canvas.getContext("2d")!;
  const band = spec.width / spec.bands.length;
  spec.bands.forEach((colour, i) => {
    if (colour === "transparent") return;
    context.fillStyle = colour;
    context.fillRect(Math.round(i * band), 0, Math.round(band), spec.height);
  });
  return canvas.convertToBlob({ type: spec.mime ?? "image/png" });
}

async function video(ms: number): Promise<Blob> {
  const canvas = document.createElement("canvas");
  canvas.width = 160;
  canvas.height = 160;
  const context = canvas.getContext("2d")!;
  const stream = canvas.captureStream(30);
  const recorder = new MediaRecorder(stream, { mimeType: "video/webm;codecs=vp8" });
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => chunks.push(event.data);
  let frame = 0;
  const timer = setInterval(() => {
    context.fillStyle = frame++ % 2 === 0 ? "#5b3fe0" : "#2cc5a0";
    context.fillRect(0, 0, 160, 160);
  }, 33);
  const stopped = new Promise((resolve) => (recorder.onstop = resolve));
  recorder.start(100);
  await new Promise((resolve) => setTimeout(resolve, ms));
  recorder.stop();
  await stopped;
  clearInterval(timer);
  return new Blob(chunks, { type: "video/webm" });
}

async function fileOf(spec: FileSpec): Promise<File> {
  if (spec.type === "picture") return new File([await picture(spec)], spec.name, { type: spec.mime ?? "image/png" });
  if (spec.type === "video") return new File([await video(spec.ms)], spec.name, { type: "video/webm" });
  return new File([fromBase64(spec.base64) as Uint8Array<ArrayBuffer>], spec.name, { type: spec.mime });
}

window.mediaPage = {
  async start(config) {
    const queryClient = await signInPage(config);
    createRoot(document.getElementById("root")!).render(
      <QueryClientProvider client={queryClient}>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <NoteCorner />
            <Conversation />
            <Toaster />
          </TooltipProvider>
        </MotionConfig>
      </QueryClientProvider>,
    );
    // The players are loaded before a history is shown, as an opened conversation loads them.
    await preloadPlayers();
    await document.fonts.ready;
  },

  async upload({ file, encrypted, note }) {
    const progress: number[] = [];
    const meta = note && {
      kind: note.kind,
      durationMs: note.durationMs,
      ...(note.levels ? { waveform: packWaveform(note.levels) } : {}),
    };
    const uploaded = await uploadAttachment(await fileOf(file), encrypted, (fraction) => progress.push(fraction), meta);
    return { file: uploaded, progress };
  },

  async send(doriId, files, text = "") {
    const item = await services().outbox.enqueue(doriId, text, { files });
    await new Promise<void>((resolve, reject) => {
      const check = () => {
        const left = useOutbox.getState().items.find((i) => i.clientMsgId === item.clientMsgId);
        if (!left) return resolve();
        if (left.status === "failed") return reject(new Error(left.error ?? "send failed"));
        setTimeout(check, 50);
      };
      check();
    });
  },

  async show(doriId) {
    const { api, e2ee } = services();
    const page = await api.chats.history(doriId, { limit: 50 });
    const messages = await e2ee.openAll([...(page?.items ?? [])].reverse());
    showMessages(messages);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return messages.length;
  },

  composeNotes: (doriId) => showNotes(doriId),

  setAutoDownload: (on) => useSettings.getState().set("autoDownload", on),

  uploadAvatar: async (spec) => uploadAvatar(await fileOf(spec)),

  async pixels(url, points) {
    const bitmap = await createImageBitmap(await (await fetch(url)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d")!;
    context.drawImage(bitmap, 0, 0);
    const rgba = points.map(([x, y]) => [...context.getImageData(x, y, 1, 1).data]);
    return { width: bitmap.width, height: bitmap.height, rgba };
  },

  mediaSrc: (url) => mediaSrc(url),

  media: () =>
    [...document.querySelectorAll<HTMLMediaElement>("audio, video")].map((element) => ({
      tag: element.tagName.toLowerCase(),
      paused: element.paused,
      muted: element.muted,
      playbackRate: element.playbackRate,
      currentTime: element.currentTime,
    })),
} satisfies MediaPage;
window.mediaReady = true;
