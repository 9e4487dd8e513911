// The sections of chats, privacy, security, calls and updates, each in its own file.
export { ChatsSection } from "./ChatsSection";
export { PrivacySection } from "./PrivacySection";
export { SecuritySection } from "./SecuritySection";
export { BackupCodes } from "./BackupCodes";
export { CallsSection } from "./CallsSection";
export { CameraCheck } from "./CameraCheck";
export { UpdatesSection } from "./UpdatesSection";
