// The other side of the soak benchmark: a second account on a device of its own, run in Node
// with the page's own modules (its REST client, realtime client and encryption over a fake
// IndexedDB), that sends sealed texts into the encrypted chat, reacts and edits its own texts.
import "fake-indexeddb/auto";
import type { Message } from "@vexo/shared";
import { LocalDb } from "../../app/src/db";
import { createE2ee, type E2ee } from "../../app/src/e2ee";
import { ApiClient, createApi } from "../../app/src/lib/api";
import { RealtimeClient } from "../../app/src/lib/realtime";
import { connectWs, fetchHttp, memoryStore } from "../../app/src/lib/testing/test-platform";
import type { HttpRequest } from "../../app/src/platform";

export interface SoakPeer {
  /** Seals a text for the chat's devices and sends it over the socket; answers the stored message. */
  sendText(text: string): Promise<Message>;
  /** Re-seals an own text with a new body. */
  edit(message: Message, text: string): Promise<void>;
  react(messageId: string, emoji: string): Promise<void>;
  stop(): void;
}

export async function startSoakPeer(options: { apiUrl: string; wsUrl: string; userId: string; accessToken: string; doriId: string }): Promise<SoakPeer> {
  // The transport logs every request for tests; an hour's worth is dropped as it comes.
  const requests: HttpRequest[] = [];
  const http = new ApiClient(options.apiUrl, fetchHttp({ offline: false, requests }));
  http.setTokenProvider({ getAccessToken: async () => options.accessToken, onUnauthorized: async () => null });
  const api = createApi(http);
  const e2ee: E2ee = createE2ee({ api, store: memoryStore().store, db: new LocalDb("vexo-chat-soak-peer"), deviceId: () => "soak-peer" });
  await e2ee.init();
  let online: () => void = () => undefined;
  const isOnline = new Promise<void>((resolve) => (online = resolve));
  const realtime = new RealtimeClient({
    url: options.wsUrl,
    platform: { connectSocket: (url, handlers) => connectWs(url, handlers) },
    getToken: async () => options.accessToken,
    refreshToken: async () => options.accessToken,
    onEvent: () => undefined,
    onStatus: (status) => status === "online" && online(),
    onAuthFailure: () => undefined,
  });
  realtime.start();
  await isOnline;
  const { doriId, userId } = options;
  return {
    async sendText(text) {
      requests.length = 0;
      const clientMsgId = crypto.randomUUID();
      const envelopes = await e2ee.seal(doriId, clientMsgId, userId, { v: 1, text });
      return realtime.sendMessage(doriId, { clientMsgId, attachmentIds: [], envelopes });
    },
    async edit(message, text) {
      const envelopes = await e2ee.seal(doriId, message.clientMsgId, userId, { v: 1, text });
      await api.messages.editEncrypted(message.id, envelopes);
    },
    async react(messageId, emoji) {
      await api.messages.react(messageId, emoji);
    },
    stop: () => realtime.stop(),
  };
}
