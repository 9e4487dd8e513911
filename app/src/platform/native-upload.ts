import { toBase64 } from "@/lib/base64";
import { httpStatusAnswer, invokeChecked } from "./ipc";
import type { OsName } from "./types";

function presignedContentType(headers: Record<string, string>): string | undefined {
  for (const [name, value] of Object.entries(headers)) {
    if (name.toLowerCase() === "content-type") return value;
  }
  return undefined;
}

/**
 * Sends file bytes to a presigned address through the host. The desktop form hands over every
 * presigned header (a store may have signed more than the content type), each other than the
 * content type as `x-vexo-header-<name>`; the JSON form carries the content type only.
 */
export async function nativeUpload(
  os: OsName,
  url: string,
  bytes: Uint8Array,
  headers: Record<string, string>,
): Promise<void> {
  const contentType = presignedContentType(headers);
  let status: number;
  if (os === "android") {
    const body: Record<string, unknown> = { url, method: "PUT", data: toBase64(bytes) };
    if (contentType !== undefined) body.contentType = contentType;
    status = await invokeChecked("net_upload", httpStatusAnswer, body);
  } else {
    const callHeaders: Record<string, string> = { "x-vexo-url": url, "x-vexo-method": "PUT" };
    if (contentType !== undefined) callHeaders["x-vexo-content-type"] = contentType;
    for (const [name, value] of Object.entries(headers)) {
      const lower = name.toLowerCase();
      if (lower !== "content-type") callHeaders[`x-vexo-header-${lower}`] = value;
    }
    status = await invokeChecked("net_upload", httpStatusAnswer, bytes, { headers: callHeaders });
  }
  if (status < 200 || status > 299) throw new Error(`upload failed: HTTP ${status}`);
}
