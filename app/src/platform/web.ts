import { checkOpenableUrl } from "./open-url-scope";
import type { Platform } from "./types";
import { webDeepLinks } from "./web-deep-links";
import { webDeviceName } from "./web-device-name";
import { webHttp } from "./web-http";
import { webNotifications } from "./web-notifications";
import { connectWebSocket } from "./web-socket";
import { webDownload, webUpload } from "./web-transfer";
import { createWebVault } from "./web-vault";

/** The same page served from an ordinary browser, with web APIs in place of the host. */
export function createWebPlatform(): Platform {
  return {
    kind: "web",
    os: "web",
    oauthPlatform: "web",
    vibrancy: false,

    http: webHttp,
    upload: webUpload,
    download: webDownload,
    connectSocket: connectWebSocket,
    secureStore: createWebVault(),
    notifications: webNotifications,
    deepLinks: webDeepLinks(),

    dns: {
      supported: false,
      setMode: async () => undefined,
      resolve: async () => {
        throw new Error("DNS control is only available in the desktop app");
      },
    },

    push: {
      supported: async () => false,
      register: async () => null,
    },

    openUrl: async (url, purpose = "link") => {
      window.location.assign(checkOpenableUrl(url, window.location.href, purpose));
    },

    deviceName: async () => webDeviceName(navigator.userAgent),
  };
}
