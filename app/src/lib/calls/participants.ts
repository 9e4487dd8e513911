import type { Track } from "livekit-client";
import type { CallParticipant, CallQuality } from "@/stores/call";
import type { CallLocalParticipant, CallRoomParticipant } from "./room";

const QUALITIES: readonly CallQuality[] = ["excellent", "good", "poor", "lost", "unknown"];

/**
 * The user behind a participant: `userId` of its metadata when that is JSON naming one, else its
 * identity up to the first "." (the server issues identities as the user id, a dot, a device).
 */
export function participantUserId(identity: string, metadata: string | undefined): string {
  if (metadata) {
    try {
      const parsed: unknown = JSON.parse(metadata);
      if (typeof parsed === "object" && parsed !== null && "userId" in parsed) {
        const userId = (parsed as { userId: unknown }).userId;
        if (typeof userId === "string" && userId !== "") return userId;
      }
    } catch {
      // Not JSON: the identity says who it is.
    }
  }
  const dot = identity.indexOf(".");
  return dot === -1 ? identity : identity.slice(0, dot);
}

const isLocal = (participant: CallRoomParticipant): participant is CallLocalParticipant =>
  "setMicrophoneEnabled" in participant;

/** How a participant appears in the store. */
export function participantView(participant: CallRoomParticipant, local: boolean, { Source }: typeof Track): CallParticipant {
  const publication = (source: Track.Source) => participant.getTrackPublication(source);
  const camera = publication(Source.Camera);
  const microphone = publication(Source.Microphone);
  const screenAudio = publication(Source.ScreenShareAudio);
  const quality = String(participant.connectionQuality) as CallQuality;
  return {
    identity: participant.identity,
    userId: participantUserId(participant.identity, participant.metadata),
    name: participant.name || "Участник",
    isLocal: local,
    speaking: participant.isSpeaking,
    micOn: local && isLocal(participant) ? participant.isMicrophoneEnabled : !!microphone && !microphone.isMuted,
    camera: camera && !camera.isMuted ? (camera.track ?? null) : null,
    screen: publication(Source.ScreenShare)?.track ?? null,
    screenHasAudio: !!screenAudio && !screenAudio.isMuted,
    quality: QUALITIES.includes(quality) ? quality : "unknown",
  };
}
