import { fromBase64, toBase64 } from "@/lib/base64";

export const WAVEFORM_BUCKETS = 64;
/** The quietest a recording's loudest level may be; silence stays silence instead of noise. */
const MIN_REFERENCE = 0.01;

const level = (value: number) => (Number.isFinite(value) && value > 0 ? value : 0);

/**
 * One byte per equal slice of the recording in time order: the slice's loudest level relative to
 * the loudest of all, scaled to 0..255; standard base64. Fewer levels than buckets share out.
 */
export function packWaveform(levels: readonly number[], buckets = WAVEFORM_BUCKETS): string {
  const n = levels.length;
  let reference = MIN_REFERENCE;
  for (const value of levels) reference = Math.max(reference, level(value));
  const bytes = new Uint8Array(buckets);
  for (let i = 0; i < buckets; i++) {
    const start = Math.floor((i * n) / buckets);
    const end = Math.min(n, Math.max(start + 1, Math.floor(((i + 1) * n) / buckets)));
    let peak = 0;
    for (let j = start; j < end; j++) peak = Math.max(peak, level(levels[j]!));
    bytes[i] = Math.min(255, Math.round((peak / reference) * 255));
  }
  return toBase64(bytes);
}

/**
 * The stored levels, 0..1, at most `buckets` of them; null when there is no waveform or it is
 * not base64.
 */
export function unpackWaveform(waveform: string | null | undefined, buckets = WAVEFORM_BUCKETS): number[] | null {
  if (!waveform) return null;
  let bytes: Uint8Array;
  try {
    bytes = fromBase64(waveform);
  } catch {
    return null;
  }
  if (bytes.length === 0) return null;
  return Array.from(bytes.subarray(0, buckets), (byte) => byte / 255);
}
