import { z } from "zod";
import {
  booleanAnswer,
  bytesAnswer,
  dnsResolutionAnswer,
  dnsStatusAnswer,
  httpResponseAnswer,
  invokeChecked,
  ipc,
  nullableTextAnswer,
  urlListAnswer,
  urlListEvent,
} from "./ipc";
import { nativeDeviceName } from "./native-device-name";
import { connectNativeSocket } from "./native-socket";
import { nativeUpload } from "./native-upload";
import { osFromShell } from "./os-names";
import type { Platform } from "./types";

const DEEP_LINK_EVENT = "deep-link://new-url";

/** The desktop platform: every member maps onto a host command or a shell facility. */
export function createNativePlatform(): Platform {
  const bridge = ipc();
  const os = osFromShell(bridge.os.platform);

  const permissionGranted = () =>
    invokeChecked("plugin:notification|is_permission_granted", booleanAnswer);

  return {
    kind: "native",
    os,
    oauthPlatform: os === "android" || os === "ios" ? "android" : "desktop",
    vibrancy: os === "macos",

    http: (request) => invokeChecked("net_fetch", httpResponseAnswer, { request }),
    upload: (url, bytes, headers) => nativeUpload(os, url, bytes, headers),
    download: (url) => invokeChecked("net_download", bytesAnswer, { url }),
    connectSocket: connectNativeSocket,

    secureStore: {
      get: (key) => invokeChecked("secure_get", nullableTextAnswer, { key }),
      set: async (key, value) => {
        await bridge.invoke("secure_set", { key, value });
      },
      delete: async (key) => {
        await bridge.invoke("secure_delete", { key });
      },
    },

    notifications: {
      permission: permissionGranted,
      request: async () => {
        if (await permissionGranted()) return true;
        const answer = await invokeChecked("plugin:notification|request_permission", z.string());
        return answer === "granted";
      },
      show: async (title, body) => {
        bridge.invoke("plugin:notification|notify", { title, body }).catch(() => undefined);
      },
    },

    deepLinks: {
      current: () => invokeChecked("plugin:deep-link|get_current", urlListAnswer),
      listen: (handler) =>
        bridge.listen(DEEP_LINK_EVENT, (payload) => {
          const urls = urlListEvent.safeParse(payload);
          if (urls.success) handler(urls.data);
        }),
    },

    dns: {
      supported: true,
      setMode: async (mode) => {
        await bridge.invoke("net_set_dns", { mode });
      },
      resolve: (host) => invokeChecked("net_resolve", dnsResolutionAnswer, { host }),
      status: () => invokeChecked("net_dns_status", dnsStatusAnswer),
    },

    push: {
      supported: () => invokeChecked("push_supported", booleanAnswer),
      register: (config) => invokeChecked("push_token", nullableTextAnswer, { config }),
    },

    openUrl: async (url, purpose = "link") => {
      await bridge.invoke("plugin:opener|open_url", purpose === "sign-in" ? { url, purpose } : { url });
    },

    deviceName: () => nativeDeviceName(os),
  };
}
