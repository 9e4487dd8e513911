import { useEffect, useState } from "react";
import { avatarServices, type AvatarServices } from "./avatarServices";
import { cn } from "./cn";
import { initials } from "./initials";

/** Avatar colour pairs, each drawn as a 135° gradient. */
export const GRADIENTS: readonly (readonly [string, string])[] = [
  ["#8B6CFF", "#5B3FE0"],
  ["#4F7BFF", "#2F55D4"],
  ["#FF7AA8", "#D9467A"],
  ["#FFA24C", "#E0662B"],
  ["#2CC5A0", "#13896D"],
  ["#4CC3FF", "#1E87C9"],
  ["#B76CFF", "#7E3AD6"],
];

/** The colour pair of an id: a 31-multiplier hash over UTF-16 units kept to signed 32 bits, so
 * every device picks the same colour for the same id. */
export function gradientIndex(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return Math.abs(h) % GRADIENTS.length;
}

export function avatarBackground(id: string): string {
  const [from, to] = GRADIENTS[gradientIndex(id)] ?? GRADIENTS[0]!;
  return `linear-gradient(135deg, ${from}, ${to})`;
}

const DELETED_BACKGROUND = "linear-gradient(135deg, #9a96ad, #6b6880)";

export type AvatarSize = "xs" | "sm" | "md" | "lg" | "xl";

const SIZES: Record<AvatarSize, { box: number; text: number; dot: number }> = {
  xs: { box: 24, text: 10, dot: 8 },
  sm: { box: 36, text: 12, dot: 10 },
  md: { box: 48, text: 14, dot: 14 },
  lg: { box: 64, text: 18, dot: 16 },
  xl: { box: 96, text: 30, dot: 20 },
};

export interface AvatarProps {
  id: string;
  name?: string;
  src?: string | null;
  size?: AvatarSize;
  online?: boolean;
  deleted?: boolean;
  className?: string;
}

// Addresses already resolved, by image URL, for each set of services: an avatar drawn again (a
// row of a long list scrolled back into view) shows its image in its first draw, not its initials
// for a frame and then a second draw. The oldest answers go first past the limit.
const RESOLVED_LIMIT = 512;
const resolvedBy = new WeakMap<AvatarServices, Map<string, string>>();

function resolvedAddresses(services: AvatarServices): Map<string, string> {
  let known = resolvedBy.get(services);
  if (known === undefined) {
    known = new Map();
    resolvedBy.set(services, known);
  }
  return known;
}

function remember(known: Map<string, string>, src: string, url: string) {
  known.delete(src);
  known.set(src, url);
  if (known.size > RESOLVED_LIMIT) known.delete(known.keys().next().value!);
}

/** The displayable address for `src`, or null until it has arrived (or when it failed). */
function useResolvedSrc(src: string | null | undefined): string | null {
  const services = avatarServices();
  const known = src ? resolvedAddresses(services).get(src) : undefined;
  const [resolved, setResolved] = useState<{ src: string; url: string } | null>(null);
  useEffect(() => {
    if (!src) return;
    const addresses = resolvedAddresses(services);
    if (addresses.has(src)) return;
    let current = true;
    services.mediaSrc(src).then(
      (url) => {
        remember(addresses, src, url);
        if (current) setResolved({ src, url });
      },
      () => {
        if (current) setResolved(null);
      },
    );
    return () => {
      current = false;
    };
  }, [src, services]);
  if (!src) return null;
  return resolved?.src === src ? resolved.url : (known ?? null);
}

export function Avatar({ id, name = "", src, size = "md", online = false, deleted = false, className }: AvatarProps) {
  const dims = SIZES[size];
  const image = useResolvedSrc(deleted ? null : src);
  const [failedImage, setFailedImage] = useState<string | null>(null);
  const showImage = image !== null && failedImage !== image;

  return (
    <span
      className={cn("relative inline-flex shrink-0", className)}
      style={{ width: dims.box, height: dims.box }}
    >
      <span
        className="flex size-full items-center justify-center overflow-hidden rounded-full font-semibold text-white"
        style={{ background: deleted ? DELETED_BACKGROUND : avatarBackground(id), fontSize: dims.text }}
      >
        {showImage ? (
          <img
            src={image}
            alt=""
            draggable={false}
            onError={() => setFailedImage(image)}
            className="size-full object-cover"
          />
        ) : (
          <span aria-hidden="true">{deleted ? "×" : initials(name)}</span>
        )}
      </span>
      {online ? (
        <span
          role="img"
          aria-label="в сети"
          className="absolute right-0 bottom-0 rounded-full bg-online ring-2 ring-surface"
          style={{ width: dims.dot, height: dims.dot }}
        />
      ) : null}
    </span>
  );
}
