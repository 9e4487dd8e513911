import { invokeChecked, ipc, rejectionText, socketIdAnswer, wsEventMessage } from "./ipc";
import type { SocketConnection, SocketHandlers } from "./types";

/**
 * A WebSocket owned by the host. Its events come over a per-call channel in the order the host
 * sent them; the host may report more than one close, the page hears about the first only.
 */
export async function connectNativeSocket(
  url: string,
  handlers: SocketHandlers,
): Promise<SocketConnection> {
  let closed = false;
  const bridge = ipc();
  const channel = new bridge.Channel((message) => {
    const parsed = wsEventMessage.safeParse(message);
    if (!parsed.success) return;
    const event = parsed.data;
    switch (event.type) {
      case "message":
        handlers.onMessage(event.data);
        break;
      case "closed":
        if (closed) return;
        closed = true;
        handlers.onClose(event.code, event.reason);
        break;
      case "error":
        handlers.onError(event.message);
        break;
      case "open":
        break;
    }
  });

  const id = await invokeChecked("ws_connect", socketIdAnswer, { url, onEvent: channel });

  return {
    send(data) {
      bridge.invoke("ws_send", { id, data }).catch((reason: unknown) => {
        handlers.onError(rejectionText(reason));
      });
    },
    close() {
      bridge.invoke("ws_close", { id }).catch(() => undefined);
    },
  };
}
