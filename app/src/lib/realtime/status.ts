export type RealtimeStatus = "idle" | "connecting" | "online" | "offline";
