import type { Attachment, AttachmentKind, Me, PresignAttachmentBodyInput } from "@vexo/shared";
import type { OutboxFile } from "@/db";
import { cryptoReady, decryptFile, encryptFileFrom } from "@/e2ee";
import type { Api } from "@/lib/api";
import type { Platform, UploadProgress } from "@/platform";
import { squareAvatarJpeg } from "./avatar-image";
import { BlobUrlCache } from "./blob-cache";
import { decodedImageSize, type PixelSize } from "./image-size";
import type { NoteMeta } from "./note-meta";

// File bytes never pass through the REST API: a presign names where they go, the platform moves
// them, and the server is told once they are there. Sealed files go up under a neutral name and
// type: their true name, type and picture size travel only inside the encrypted message.

const OCTET_STREAM = "application/octet-stream";

export interface MediaDeps {
  platform: Pick<Platform, "kind" | "upload" | "download">;
  api: { attachments: Pick<Api["attachments"], "presign" | "complete" | "url" | "presignAvatar" | "setAvatar"> };
  /** The decoded size of an image; the web view's decoder when absent. */
  imageSize?: (image: Blob) => Promise<PixelSize | undefined>;
  /** The avatar's square JPEG; drawn on a canvas when absent. */
  avatarJpeg?: (picture: Blob) => Promise<Blob>;
}

export interface Media {
  /** Resolves to the descriptor the outbox keeps and an encrypted message carries. */
  uploadAttachment(file: File, encrypted: boolean, onProgress?: UploadProgress, note?: NoteMeta): Promise<OutboxFile>;
  /** A blob URL of the file's plain bytes; `secret` opens an encrypted one. */
  attachmentUrl(attachment: Attachment, secret?: OutboxFile): Promise<string>;
  /** The blob URL of a file this page has already loaded (or is loading), without loading it. */
  loadedAttachmentUrl(attachment: Attachment): Promise<string> | undefined;
  /** A URL the view can show for a remote image. */
  mediaSrc(url: string): Promise<string>;
  uploadAvatar(picture: File): Promise<Me>;
}

function kindOf(mime: string, note: NoteMeta | undefined): AttachmentKind {
  if (note) return note.kind;
  if (mime.startsWith("image/")) return "image";
  if (mime.startsWith("video/")) return "video";
  return "file";
}

function answered<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`empty ${what} answer`);
  return value;
}

function fileKeyOf(secret: OutboxFile | undefined): { key: string; nonce: string } {
  if (secret?.key === undefined || secret.nonce === undefined) throw new Error("missing file key");
  return { key: secret.key, nonce: secret.nonce };
}

const blobOf = (bytes: Uint8Array, type: string) => new Blob([bytes as Uint8Array<ArrayBuffer>], { type });

export function createMedia(deps: MediaDeps): Media {
  const { platform, api } = deps;
  const imageSize = deps.imageSize ?? decodedImageSize;
  const avatarJpeg = deps.avatarJpeg ?? squareAvatarJpeg;
  const cache = new BlobUrlCache();

  const uploadAttachment: Media["uploadAttachment"] = async (file, encrypted, onProgress, note) => {
    const mime = file.type || OCTET_STREAM;
    const name = file.name || "file";
    const size = mime.startsWith("image/") ? await imageSize(file) : undefined;

    // A sealed file is read from the file as it is sealed: the plain bytes are never held whole
    // beside the sealed ones, which for a large file is a copy of it less in the page.
    let bytes: Uint8Array;
    let secret: { key: string; nonce: string } | undefined;
    if (encrypted) {
      await cryptoReady();
      const sealed = await encryptFileFrom(file);
      bytes = sealed.encrypted;
      secret = sealed.secret;
    } else {
      bytes = new Uint8Array(await file.arrayBuffer());
    }
    const kind = kindOf(mime, note);

    const body: PresignAttachmentBodyInput = encrypted
      ? { fileName: "file", mime: OCTET_STREAM, size: bytes.length, encrypted: true, kind }
      : {
          fileName: name,
          mime,
          size: bytes.length,
          encrypted: false,
          kind,
          ...(size ? { width: size.width, height: size.height } : {}),
          ...(note ? { durationMs: note.durationMs } : {}),
          ...(note?.waveform !== undefined ? { waveform: note.waveform } : {}),
        };
    const presigned = answered(await api.attachments.presign(body), "presign");
    await platform.upload(presigned.uploadUrl, bytes, presigned.headers, onProgress);
    answered(await api.attachments.complete(presigned.id), "complete");

    return {
      attachmentId: presigned.id,
      name,
      mime,
      size: file.size,
      ...(size ? { width: size.width, height: size.height } : {}),
      ...(secret ?? {}),
      kind,
      ...(note ? { durationMs: note.durationMs } : {}),
      ...(note?.waveform !== undefined ? { waveform: note.waveform } : {}),
    };
  };

  const attachmentUrl: Media["attachmentUrl"] = (attachment, secret) =>
    cache.get(`att:${attachment.id}`, async () => {
      // Checked before the download: without the key the bytes could not be opened anyway.
      const fileKey = attachment.encrypted ? fileKeyOf(secret) : null;
      const { url } = answered(await api.attachments.url(attachment.id), "file address");
      let bytes = await platform.download(url);
      if (fileKey) {
        await cryptoReady();
        bytes = decryptFile(bytes, fileKey);
      }
      return blobOf(bytes, secret?.mime ?? attachment.mime);
    });

  const loadedAttachmentUrl: Media["loadedAttachmentUrl"] = (attachment) => cache.peek(`att:${attachment.id}`);

  const mediaSrc: Media["mediaSrc"] = async (url) => {
    if (platform.kind === "web") return url;
    return cache.get(`url:${url}`, async () => blobOf(await platform.download(url), "image/*"));
  };

  const uploadAvatar: Media["uploadAvatar"] = async (picture) => {
    const jpeg = new Uint8Array(await (await avatarJpeg(picture)).arrayBuffer());
    const presigned = answered(await api.attachments.presignAvatar("image/jpeg", jpeg.length), "avatar presign");
    await platform.upload(presigned.uploadUrl, jpeg, presigned.headers);
    return answered(await api.attachments.setAvatar(presigned.id), "account");
  };

  return { uploadAttachment, attachmentUrl, loadedAttachmentUrl, mediaSrc, uploadAvatar };
}
