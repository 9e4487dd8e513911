import { MESSAGE_MAX_LENGTH, type DoriDetails, type Message } from "@vexo/shared";
import { ArrowUp, Check, Paperclip } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type DragEvent, type KeyboardEvent } from "react";
import { keys, type CachedHistory } from "@/cache";
import type { OutboxFile } from "@/db";
import { useDoriStanding, type Standing } from "@/hooks/data";
import { ApiError, humanError } from "@/lib/api-error";
import { uploadAttachment } from "@/lib/media";
import { storedNoteMode, type NoteKind } from "@/lib/recorder";
import { services } from "@/lib/services";
import { draftOf, draftsBeforeEdit, writeDraft } from "@/stores/drafts";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { useUi } from "@/stores/ui";
import { cn } from "@/ui/cn";
import { IconButton } from "@/ui/IconButton";
import { toast } from "@/ui/toast";
import { AttachmentStrip } from "./AttachmentStrip";
import { ComposerBanner } from "./ComposerBanner";
import { EmojiButton } from "./EmojiButton";
import { NoteButtons } from "./NoteButtons";
import { NoteRecorderBar } from "./note-recorder";
import { isUploading, MAX_FILES, oversizeText, takeFiles, type PendingFile } from "./pending-files";

/** At most one typing frame per this long. */
export const TYPING_EVERY_MS = 2500;
/** The field takes a little more than a message may hold, so an over-long paste is seen and refused. */
const FIELD_MAX_LENGTH = MESSAGE_MAX_LENGTH + 100;
const FIELD_MAX_HEIGHT_PX = 200;
const TOO_LONG = `Сообщение длиннее ${MESSAGE_MAX_LENGTH} символов`;

export interface ComposerProps {
  doriId: string;
  details: Standing<DoriDetails> | undefined;
}

/** A code-less error (an encryption refusal) says what went wrong itself; others go by code. */
function editErrorText(error: unknown): string {
  if (error instanceof Error && !(error instanceof ApiError) && !("code" in error)) return error.message;
  return humanError(error);
}

const failed = (file: PendingFile) => file.error !== undefined;
const revokePreviews = (files: readonly PendingFile[]) => {
  for (const file of files) if (file.preview) URL.revokeObjectURL(file.preview);
};

/** The newest own message on the first history page that Arrow Up may open for editing. */
function lastEditable(doriId: string, meId: string | undefined): Message | undefined {
  if (meId === undefined) return undefined;
  const first = services().queryClient.getQueryData<CachedHistory>(keys.messages(doriId))?.pages[0]?.items ?? [];
  return first.find(
    (m) => m.senderId === meId && (m.kind === "text" || m.kind === "encrypted") && m.deletedAt === null && (m.body ?? "") !== "",
  );
}

/** The input area of a chat: text, reply and edit, files, emoji, notes. */
export function Composer({ doriId, details }: ComposerProps) {
  const summary = useDoriStanding(doriId);
  const encrypted = summary?.isE2ee ?? details?.isE2ee ?? false;
  const me = useSession((s) => s.me);
  const editing = useUi((s) => s.editing[doriId]);
  const replyTo = useUi((s) => s.replyTo[doriId]);
  const setReplyTo = useUi((s) => s.setReplyTo);
  const setEditing = useUi((s) => s.setEditing);
  const sendOnEnter = useSettings((s) => s.sendOnEnter);
  const hideTyping = useSettings((s) => s.hideTyping);

  const [text, setTextState] = useState(() => draftOf(doriId));
  const [files, setFilesState] = useState<PendingFile[]>([]);
  const [saving, setSaving] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [noteMode, setNoteMode] = useState<NoteKind>(storedNoteMode);
  const [recording, setRecording] = useState(false);
  // An edit being saved: Enter is refused meanwhile, as the button is, so one key press too many
  // never saves it twice. A send needs no such mark (see `send`).
  const saveInFlight = useRef(false);

  const field = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const lastTyping = useRef(Number.NEGATIVE_INFINITY);
  // The latest list for callbacks that outlive a render (upload results, addFiles after addFiles).
  const filesNow = useRef(files);

  const setText = useCallback(
    (next: string) => {
      setTextState(next);
      writeDraft(doriId, next);
    },
    [doriId],
  );
  const setFiles = useCallback((update: (files: PendingFile[]) => PendingFile[]) => {
    filesNow.current = update(filesNow.current);
    setFilesState(filesNow.current);
  }, []);
  const patchFile = useCallback(
    (localId: string, patch: Partial<PendingFile>) =>
      // A tile removed meanwhile is simply not found: its late result is dropped.
      setFiles((list) => list.map((f) => (f.localId === localId ? { ...f, ...patch } : f))),
    [setFiles],
  );

  // Previews belong to this chat's composer; they go with it.
  useEffect(() => () => revokePreviews(filesNow.current), []);

  // Entering an edit fills the field with the message; leaving it gives back what was there.
  const editedId = useRef<string | undefined>(undefined);
  useEffect(() => {
    const previous = editedId.current;
    editedId.current = editing?.id;
    if (editing && editing.id !== previous) {
      // Coming back to a chat mid-edit keeps the edit's own text.
      const resumed = previous === undefined && draftsBeforeEdit.has(doriId);
      if (!resumed) {
        if (!draftsBeforeEdit.has(doriId)) draftsBeforeEdit.set(doriId, draftOf(doriId));
        setText(editing.body ?? "");
      }
    } else if (!editing && previous !== undefined) {
      setText(draftsBeforeEdit.get(doriId) ?? "");
      draftsBeforeEdit.delete(doriId);
    }
  }, [editing, doriId, setText]);

  useEffect(() => {
    field.current?.focus();
  }, [doriId, editing?.id, replyTo?.id]);

  // The field grows with its text up to 200 px. At its one-row height with a text that still
  // fits there is nothing to measure: letting its height go on every key to measure it would lay
  // out everything around the composer twice a key. An empty field is one row without measuring:
  // reading its size after a send would lay out the history the send has just changed.
  const grown = useRef(false);
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    if (text === "") {
      if (grown.current) el.style.height = "";
      grown.current = false;
      return;
    }
    if (!grown.current && el.scrollHeight <= el.clientHeight) return;
    el.style.height = "auto";
    const height = Math.min(el.scrollHeight, FIELD_MAX_HEIGHT_PX);
    el.style.height = `${height}px`;
    grown.current = height > (Number.parseFloat(getComputedStyle(el).minHeight) || 0);
  }, [text, recording]);

  const onType = (next: string) => {
    setText(next);
    if (next === "" || hideTyping) return;
    const now = Date.now();
    if (now - lastTyping.current <= TYPING_EVERY_MS) return;
    lastTyping.current = now;
    services().realtime.send({ type: "typing", doriId });
  };

  const startUpload = (localId: string, file: File) => {
    uploadAttachment(file, encrypted, (progress) => patchFile(localId, { progress })).then(
      (result) => patchFile(localId, { result, progress: 1 }),
      (error: unknown) => patchFile(localId, { error: humanError(error) }),
    );
  };

  const addFiles = (offered: readonly File[]) => {
    const { taken, oversize } = takeFiles(offered, filesNow.current.length, encrypted);
    for (const file of oversize) toast(oversizeText(file), "error");
    const added = taken.map(
      (file): PendingFile => ({
        localId: crypto.randomUUID(),
        file,
        ...(file.type.startsWith("image/") ? { preview: URL.createObjectURL(file) } : {}),
        progress: 0,
      }),
    );
    if (added.length === 0) return;
    setFiles((list) => [...list, ...added]);
    for (const pending of added) startUpload(pending.localId, pending.file);
  };

  const removeFile = (localId: string) => {
    revokePreviews(filesNow.current.filter((f) => f.localId === localId));
    setFiles((list) => list.filter((f) => f.localId !== localId));
  };

  const retryFile = (localId: string) => {
    const pending = filesNow.current.find((f) => f.localId === localId);
    if (!pending) return;
    const { error: _dropped, ...rest } = pending;
    setFiles((list) => list.map((f) => (f.localId === localId ? { ...rest, progress: 0 } : f)));
    startUpload(localId, pending.file);
  };

  const cancel = () => {
    if (editing) setEditing(doriId, undefined);
    else setReplyTo(doriId, undefined);
  };

  const body = text.trim();
  const uploading = files.some(isUploading);
  const ready = files.flatMap((f) => (f.result ? [f.result] : []));
  // A file that failed stays until it is retried or removed: sending without it would lose it.
  const blocked = uploading || files.some(failed);
  const canSend = editing ? body !== "" && !saving : (body !== "" || ready.length > 0) && !blocked;

  const saveEdit = async (message: Message) => {
    if (body === "" || body === (message.body ?? "")) return cancel();
    saveInFlight.current = true;
    setSaving(true);
    try {
      await services().editMessage(message, body);
      setEditing(doriId, undefined);
    } catch (error) {
      toast(editErrorText(error), "error");
    } finally {
      saveInFlight.current = false;
      setSaving(false);
    }
  };

  // Reads the text and the files as they are now, not as this render saw them: an Enter that
  // comes before the page has drawn again finds them already handed over and sends nothing. So
  // the next text is taken while the one before is still being written to the outbox, and texts
  // typed quickly share the outbox's commits instead of each waiting for its own.
  const send = async () => {
    const liveText = draftOf(doriId);
    const liveBody = liveText.trim();
    const liveFiles = filesNow.current;
    const sentFiles: OutboxFile[] = liveFiles.flatMap((f) => (f.result ? [f.result] : []));
    if (liveFiles.some((f) => isUploading(f) || failed(f)) || (liveBody === "" && sentFiles.length === 0)) return;
    const sent = { text: liveText, replyTo, files: liveFiles };
    setText("");
    setReplyTo(doriId, undefined);
    setFiles(() => []);
    try {
      await services().outbox.enqueue(doriId, liveBody, { ...(sent.replyTo ? { replyToId: sent.replyTo.id } : {}), files: sentFiles });
      revokePreviews(sent.files);
    } catch (error) {
      // Not kept by the outbox: everything goes back where it was, next to anything typed since.
      const typed = draftOf(doriId);
      setText(typed === "" ? sent.text : `${sent.text}\n${typed}`);
      if (sent.replyTo && !useUi.getState().replyTo[doriId] && !useUi.getState().editing[doriId]) setReplyTo(doriId, sent.replyTo);
      setFiles((list) => [...sent.files, ...list]);
      toast(humanError(error), "error");
    }
  };

  const submit = async () => {
    if (saveInFlight.current) return;
    if (draftOf(doriId).trim().length > MESSAGE_MAX_LENGTH) {
      toast(TOO_LONG, "error");
      return;
    }
    if (editing) return saveEdit(editing);
    return send();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Escape" && (editing || replyTo)) {
      event.preventDefault();
      cancel();
      return;
    }
    if (event.key === "ArrowUp" && text === "" && !editing) {
      const message = lastEditable(doriId, me?.id);
      if (message) {
        event.preventDefault();
        setEditing(doriId, message);
      }
      return;
    }
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    const withModifier = event.metaKey || event.ctrlKey;
    if (sendOnEnter ? !event.shiftKey : withModifier) {
      event.preventDefault();
      void submit();
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (editing) return;
    const pasted = Array.from(event.clipboardData.files);
    if (pasted.length === 0) return;
    event.preventDefault();
    addFiles(pasted);
  };

  const carriesFiles = (event: DragEvent) => !editing && Array.from(event.dataTransfer.types).includes("Files");
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    setDragging(true);
  };
  const onDragLeave = (event: DragEvent) => {
    if (event.currentTarget.contains(event.relatedTarget as Node | null)) return;
    setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    setDragging(false);
    if (!carriesFiles(event)) return;
    event.preventDefault();
    addFiles(Array.from(event.dataTransfer.files));
  };

  const replyName = (message: Message): string => {
    if (me && message.senderId === me.id) return "Вы";
    const member = details?.members.find((m) => m.user.id === message.senderId);
    if (member) return member.user.displayName;
    return summary?.peer?.displayName ?? "Сообщение";
  };

  const banner = editing ? ("edit" as const) : replyTo ? ("reply" as const) : null;
  const target = editing ?? replyTo;
  const showNotes = !editing && body === "" && files.length === 0;

  return (
    <div
      className={cn("glass relative shrink-0 border-t border-line", dragging && "ring-2 ring-inset ring-accent")}
      data-testid="composer"
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      {banner && target ? <ComposerBanner mode={banner} target={target} senderName={replyName(target)} onCancel={cancel} /> : null}
      {files.length > 0 ? <AttachmentStrip files={files} onRemove={removeFile} onRetry={retryFile} /> : null}
      {recording ? (
        <NoteRecorderBar
          kind={noteMode}
          doriId={doriId}
          encrypted={encrypted}
          replyToId={replyTo?.id}
          onDone={() => {
            setRecording(false);
            setReplyTo(doriId, undefined);
          }}
        />
      ) : (
        <div className="flex items-end gap-1.5 px-3 py-2.5">
          <IconButton
            label={encrypted ? "Прикрепить файл (будет зашифрован)" : "Прикрепить файл"}
            disabled={editing !== undefined || files.length >= MAX_FILES}
            onClick={() => chooser.current?.click()}
          >
            <Paperclip size={20} aria-hidden="true" />
          </IconButton>
          <input
            ref={chooser}
            type="file"
            multiple
            hidden
            data-testid="composer-files"
            onChange={(event) => {
              addFiles(Array.from(event.currentTarget.files ?? []));
              // The same file may be chosen again right away.
              event.currentTarget.value = "";
            }}
          />
          <textarea
            ref={field}
            rows={1}
            value={text}
            maxLength={FIELD_MAX_LENGTH}
            aria-label="Текст сообщения"
            placeholder={encrypted ? "Зашифрованное сообщение" : "Сообщение"}
            enterKeyHint={sendOnEnter ? "send" : "enter"}
            onChange={(event) => onType(event.currentTarget.value)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
            className="max-h-[200px] min-h-10 flex-1 resize-none rounded-[20px] bg-surface-2 px-4 py-2.5 text-[15px] leading-5 text-fg outline-none placeholder:text-muted focus-visible:ring-2 focus-visible:ring-accent/40"
          />
          <EmojiButton
            onPick={(emoji) => {
              onType(text + emoji);
              field.current?.focus();
            }}
          />
          {showNotes ? (
            <NoteButtons mode={noteMode} onModeChange={setNoteMode} onRecord={() => setRecording(true)} />
          ) : (
            <IconButton
              label={editing ? "Сохранить" : "Отправить"}
              variant="primary"
              disabled={!canSend}
              onClick={() => void submit()}
              className={cn("transition-[transform,opacity]", !canSend && "scale-90 opacity-50")}
            >
              {editing ? <Check size={18} aria-hidden="true" /> : <ArrowUp size={18} aria-hidden="true" />}
            </IconButton>
          )}
        </div>
      )}
    </div>
  );
}
