/** The side of every uploaded avatar, in pixels. */
export const AVATAR_SIDE = 512;
const JPEG_QUALITY = 0.9;

/**
 * The centred square of a picture, scaled to AVATAR_SIDE and encoded as JPEG. A picture that
 * cannot be decoded fails with the web view's own error.
 */
export async function squareAvatarJpeg(picture: Blob): Promise<Blob> {
  const bitmap = await createImageBitmap(picture);
  try {
    const side = Math.min(bitmap.width, bitmap.height);
    const canvas = document.createElement("canvas");
    canvas.width = AVATAR_SIDE;
    canvas.height = AVATAR_SIDE;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("encode failed");
    // JPEG has no transparency: what is see-through in the picture becomes white instead of
    // the black an untouched canvas would encode.
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, AVATAR_SIDE, AVATAR_SIDE);
    context.drawImage(bitmap, (bitmap.width - side) / 2, (bitmap.height - side) / 2, side, side, 0, 0, AVATAR_SIDE, AVATAR_SIDE);
    const jpeg = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", JPEG_QUALITY));
    if (!jpeg) throw new Error("encode failed");
    return jpeg;
  } finally {
    bitmap.close();
  }
}
