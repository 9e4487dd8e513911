import { services, type Services } from "@/lib/services";
import { createMedia, type Media } from "./media";

export { createMedia, type Media, type MediaDeps } from "./media";
export type { NoteMeta } from "./note-meta";
export { saveBlob } from "./save-blob";
export { BlobUrlCache } from "./blob-cache";
export { pageAvatarServices } from "./avatar-services";

// The page's one set of media operations over its services, so that every view shares one
// blob-URL cache for the page's life.
let bound: { services: Services; media: Media } | undefined;

function media(): Media {
  const current = services();
  if (bound?.services !== current) bound = { services: current, media: createMedia({ platform: current.platform, api: current.api }) };
  return bound.media;
}

export const uploadAttachment: Media["uploadAttachment"] = (...args) => media().uploadAttachment(...args);
export const attachmentUrl: Media["attachmentUrl"] = (...args) => media().attachmentUrl(...args);
export const loadedAttachmentUrl: Media["loadedAttachmentUrl"] = (attachment) => media().loadedAttachmentUrl(attachment);
export const mediaSrc: Media["mediaSrc"] = (url) => media().mediaSrc(url);
export const uploadAvatar: Media["uploadAvatar"] = (picture) => media().uploadAvatar(picture);
