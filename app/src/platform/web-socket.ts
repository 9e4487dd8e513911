import type { SocketConnection, SocketHandlers } from "./types";

const decoder = new TextDecoder();

/** Resolves once the socket is open; before that the handlers hear nothing. */
export function connectWebSocket(url: string, handlers: SocketHandlers): Promise<SocketConnection> {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url);
    socket.binaryType = "arraybuffer";
    let opened = false;

    socket.onopen = () => {
      opened = true;
      resolve({
        send(data) {
          try {
            socket.send(data);
          } catch (error) {
            handlers.onError(error instanceof Error ? error.message : String(error));
          }
        },
        close() {
          socket.close();
        },
      });
    };
    socket.onmessage = (event: MessageEvent<unknown>) => {
      const data = event.data;
      handlers.onMessage(data instanceof ArrayBuffer ? decoder.decode(data) : String(data));
    };
    socket.onerror = () => {
      if (opened) handlers.onError("websocket error");
      else reject(new Error("websocket connection failed"));
    };
    socket.onclose = (event) => {
      if (opened) handlers.onClose(event.code, event.reason);
      // A close before "open" always follows an error; settle in case a browser skips it.
      else reject(new Error("websocket connection failed"));
    };
  });
}
