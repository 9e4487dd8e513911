import { useEffect, useRef } from "react";
import type { VideoTrackLike } from "@/stores/call";
import { cn } from "@/ui";

export interface VideoViewProps {
  track: VideoTrackLike;
  mirror?: boolean;
  fit?: "cover" | "contain";
  className?: string;
}

/** One video track, muted and inline, filling its box on black. */
export function VideoView({ track, mirror = false, fit = "cover", className }: VideoViewProps) {
  const element = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const video = element.current;
    if (!video) return;
    track.attach(video);
    return () => {
      track.detach(video);
    };
  }, [track]);
  return (
    <video
      ref={element}
      muted
      playsInline
      autoPlay
      className={cn("size-full bg-black", fit === "contain" ? "object-contain" : "object-cover", mirror && "-scale-x-100", className)}
    />
  );
}
