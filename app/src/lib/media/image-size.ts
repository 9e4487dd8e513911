export interface PixelSize {
  width: number;
  height: number;
}

/** The decoded size of an image, or undefined when the web view cannot decode it. */
export async function decodedImageSize(blob: Blob): Promise<PixelSize | undefined> {
  if (typeof createImageBitmap !== "function") return undefined;
  try {
    const bitmap = await createImageBitmap(blob);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size.width > 0 && size.height > 0 ? size : undefined;
  } catch {
    return undefined;
  }
}
