import type { Attachment, PresignResponse } from "@vexo/shared";
import type { OutboxFile } from "@/db";
import { fromBase64, toBase64 } from "@/lib/base64";
import { ApiClient, createApi } from "@/lib/api";
import { createMedia } from "@/lib/media/media";
import { createNativePlatform } from "@/platform/native";

// The page's own media code, bundled and run inside the host's page by the native suite: its
// uploads and downloads go through net_fetch, net_upload and net_download.

export interface ProbeRequest {
  apiUrl: string;
  token: string;
  name: string;
  mime: string;
  base64: string;
  encrypted: boolean;
}

export interface ProbeAnswer {
  attachmentId: string;
  record: Attachment;
  /** The file as attachmentUrl gave it back, in base64, with its blob's type. */
  back: string;
  type: string;
}

// The page's policy keeps script from reading blob URLs back, so the blobs are noted as made.
const made = new Map<string, Blob>();
const createObjectURL = URL.createObjectURL.bind(URL);
URL.createObjectURL = (object: Blob | MediaSource) => {
  const url = createObjectURL(object);
  if (object instanceof Blob) made.set(url, object);
  return url;
};

async function roundTrip(request: ProbeRequest): Promise<ProbeAnswer> {
  const platform = createNativePlatform();
  const client = new ApiClient(request.apiUrl, platform.http);
  client.setTokenProvider({ getAccessToken: async () => request.token, onUnauthorized: async () => null });
  const api = createApi(client);
  const media = createMedia({ platform, api, imageSize: async () => undefined });
  const bytes = fromBase64(request.base64) as Uint8Array<ArrayBuffer>;
  const file = await media.uploadAttachment(new File([bytes], request.name, { type: request.mime }), request.encrypted);
  const record = await api.attachments.complete(file.attachmentId);
  if (!record) throw new Error("empty complete answer");
  const blob = made.get(await media.attachmentUrl(record, file));
  if (!blob) throw new Error("attachmentUrl made no blob");
  return { attachmentId: file.attachmentId, record, back: toBase64(new Uint8Array(await blob.arrayBuffer())), type: blob.type };
}

/**
 * The transfers alone: the REST answers are handed in from outside (presign first, then the
 * download address), so only the host's net_upload and net_download carry the bytes.
 */
function handedApi(answers: { presign?: PresignResponse; url?: string; record?: Attachment }) {
  const missing = (what: string) => () => Promise.reject(new Error(`no ${what} answer handed in`));
  return {
    attachments: {
      presign: answers.presign ? async () => answers.presign : missing("presign"),
      complete: answers.record ? async () => answers.record : async () => ({}) as Attachment,
      url: answers.url ? async () => ({ url: answers.url!, expiresInSec: 300 }) : missing("url"),
      presignAvatar: missing("avatar presign"),
      setAvatar: missing("avatar"),
    },
  };
}

async function uploadOnly(request: Omit<ProbeRequest, "apiUrl" | "token">, presign: PresignResponse): Promise<OutboxFile> {
  const media = createMedia({ platform: createNativePlatform(), api: handedApi({ presign }), imageSize: async () => undefined });
  const bytes = fromBase64(request.base64) as Uint8Array<ArrayBuffer>;
  return media.uploadAttachment(new File([bytes], request.name, { type: request.mime }), request.encrypted);
}

async function downloadOnly(record: Attachment, secret: OutboxFile, url: string): Promise<{ back: string; type: string }> {
  const media = createMedia({ platform: createNativePlatform(), api: handedApi({ url }) });
  const blob = made.get(await media.attachmentUrl(record, secret));
  if (!blob) throw new Error("attachmentUrl made no blob");
  return { back: toBase64(new Uint8Array(await blob.arrayBuffer())), type: blob.type };
}

(window as unknown as { mediaProbe: unknown }).mediaProbe = { roundTrip, uploadOnly, downloadOnly };
