import { PNG } from "pngjs";

export interface PngDiff {
  /** Pixels whose largest channel difference exceeds the per-channel tolerance. */
  differing: number;
  total: number;
  /** A picture of the differing pixels in red over a faded copy of the expected image. */
  diffImage: PNG;
}

/** Compares two PNG images of the same size pixel by pixel. Small per-channel differences are
 * anti-aliasing and font rasterisation noise, not changes of the design. */
export function diffPng(expected: Buffer, actual: Buffer, channelTolerance = 24): PngDiff {
  const a = PNG.sync.read(expected);
  const b = PNG.sync.read(actual);
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`image size changed: ${a.width}x${a.height} became ${b.width}x${b.height}`);
  }
  const diffImage = new PNG({ width: a.width, height: a.height });
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let worst = 0;
    for (let c = 0; c < 4; c++) worst = Math.max(worst, Math.abs(a.data[i + c]! - b.data[i + c]!));
    const grey = Math.round((a.data[i]! + a.data[i + 1]! + a.data[i + 2]!) / 3);
    if (worst > channelTolerance) {
      differing++;
      diffImage.data.set([255, 0, 0, 255], i);
    } else {
      diffImage.data.set([grey, grey, grey, 64], i);
    }
  }
  return { differing, total: a.width * a.height, diffImage };
}
