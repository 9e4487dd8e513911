import type { UploadProgress } from "./types";

/** PUT to a presigned address with every presigned header; XHR because fetch reports no progress. */
export function webUpload(
  url: string,
  bytes: Uint8Array,
  headers: Record<string, string>,
  onProgress?: UploadProgress,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("PUT", url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    if (onProgress) {
      xhr.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
      };
    }
    xhr.onload = () => {
      if (xhr.status >= 200 && xhr.status <= 299) resolve();
      else reject(new Error(`upload failed: HTTP ${xhr.status}`));
    };
    const failed = () => reject(new Error("upload failed"));
    xhr.onerror = failed;
    xhr.onabort = failed;
    xhr.ontimeout = failed;
    xhr.send(bytes as Uint8Array<ArrayBuffer>);
  });
}

export async function webDownload(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (response.status < 200 || response.status > 299) {
    throw new Error(`download failed: HTTP ${response.status}`);
  }
  return new Uint8Array(await response.arrayBuffer());
}
