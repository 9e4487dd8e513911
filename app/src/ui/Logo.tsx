import { useId } from "react";
import { cn } from "./cn";

/** The mark's shapes in its 64-unit view box; the favicon draws the same ones. */
export const LOGO_BUBBLE_PATH =
  "M22 4h20c8.84 0 16 7.16 16 16v14c0 8.84-7.16 16-16 16H25.5l-11.7 8.8c-1.55 1.16-3.7-.3-3.2-2.17L12.6 48.6C8.6 45.7 6 40.9 6 35.5V20C6 11.16 13.16 4 22 4Z";
export const LOGO_MONOGRAM_PATH = "M21 19l11 19 11-19";

export function LogoMark({ size = 40, className }: { size?: number; className?: string }) {
  // Each mark needs its own gradient id: with a shared one, hiding the first mark on a page
  // would blank every other.
  const gradientId = `logo-gradient-${useId().replace(/:/g, "")}`;
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" fill="none" aria-hidden="true" className={className}>
      <defs>
        <linearGradient id={gradientId} x1="6" y1="4" x2="58" y2="60" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#8B6CFF" />
          <stop offset="1" stopColor="#3E6BF2" />
        </linearGradient>
      </defs>
      <path d={LOGO_BUBBLE_PATH} fill={`url(#${gradientId})`} />
      <path d={LOGO_MONOGRAM_PATH} stroke="#fff" strokeWidth="4.4" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function Logo({ size = 32, className }: { size?: number; className?: string }) {
  return (
    <span className={cn("inline-flex items-center gap-2.5", className)}>
      <LogoMark size={size} />
      <span className="font-semibold tracking-tight text-fg" style={{ fontSize: size * 0.56 }}>
        vexo <span className="text-accent-gradient">chat</span>
      </span>
    </span>
  );
}
