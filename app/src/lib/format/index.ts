export { formatDayLabel, formatDoriTime, formatLastSeen, formatTime, sameDay } from "./dates";
export { plural } from "./plural";
export { formatCallDuration } from "./duration";
export { formatBytes } from "./sizes";
// Avatars have carried it since the kit; one copy serves both.
export { initials } from "@/ui/initials";
