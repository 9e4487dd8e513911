import type { Notifications } from "./types";

const available = () => typeof Notification !== "undefined";

export const webNotifications: Notifications = {
  permission: async () => available() && Notification.permission === "granted",
  request: async () => {
    if (!available()) return false;
    return (await Notification.requestPermission()) === "granted";
  },
  show: async (title, body) => {
    if (!available() || Notification.permission !== "granted") return;
    try {
      new Notification(title, { body });
    } catch {
      // Some browsers only allow notifications from a service worker; nothing to show then.
    }
  },
};
