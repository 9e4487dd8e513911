import WebSocket from "ws";
import type { HttpRequest, HttpResponse, Platform, SecureStore, SocketConnection, SocketHandlers } from "@/platform";
import type { ServerBinding } from "@/lib/session";

/** A secure store in memory; `fail` makes the named operations reject. */
export function memoryStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const fail = new Set<"get" | "set" | "delete">();
  const store: SecureStore = {
    get: async (key) => {
      if (fail.has("get")) throw new Error("keychain is locked");
      return values.get(key) ?? null;
    },
    set: async (key, value) => {
      if (fail.has("set")) throw new Error("keychain is locked");
      values.set(key, value);
    },
    delete: async (key) => {
      if (fail.has("delete")) throw new Error("keychain is locked");
      values.delete(key);
    },
  };
  return { store, values, fail };
}

export function memoryBinding(server: string | null = null): ServerBinding & { value: string | null } {
  const binding = {
    value: server,
    read: () => binding.value,
    write: (next: string) => {
      binding.value = next;
    },
    remove: () => {
      binding.value = null;
    },
  };
  return binding;
}

/** The transport of the browser build, over Node's fetch; `offline` makes every call fail. */
export function fetchHttp(state: { offline: boolean; requests: HttpRequest[] }) {
  return async (request: HttpRequest): Promise<HttpResponse> => {
    state.requests.push(request);
    if (state.offline) throw new Error("Connection refused");
    const response = await fetch(request.url, {
      method: request.method,
      headers: request.headers ?? {},
      ...(request.body !== undefined ? { body: request.body } : {}),
    });
    const headers: Record<string, string> = {};
    response.headers.forEach((value, name) => {
      headers[name] = value;
    });
    return { status: response.status, headers, body: await response.text() };
  };
}

/** Every file transfer the test platform made, in order. */
export interface TransferLog {
  uploads: { url: string; headers: Record<string, string>; size: number }[];
  downloads: string[];
}

/**
 * File transfers over Node's fetch, as the browser build makes them: a PUT with every presigned
 * header, and a GET whose status outside 200..299 fails. No progress is reported, as natively.
 */
export function fetchTransfers(log: TransferLog = { uploads: [], downloads: [] }) {
  const upload: Platform["upload"] = async (url, bytes, headers) => {
    log.uploads.push({ url, headers, size: bytes.length });
    const response = await fetch(url, { method: "PUT", headers, body: bytes as Uint8Array<ArrayBuffer> });
    if (response.status < 200 || response.status > 299) throw new Error(`upload failed: HTTP ${response.status}`);
  };
  const download: Platform["download"] = async (url) => {
    log.downloads.push(url);
    const response = await fetch(url);
    if (response.status < 200 || response.status > 299) throw new Error(`download failed: HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  };
  return { upload, download, log };
}

/** Opens a socket with the `ws` client, reporting as the browser bridge does. */
export function connectWs(url: string, handlers: SocketHandlers, opened: WebSocket[] = []): Promise<SocketConnection> {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(url);
    let open = false;
    socket.on("open", () => {
      open = true;
      opened.push(socket);
      resolve({ send: (data) => socket.send(data), close: () => socket.close() });
    });
    socket.on("message", (data) => handlers.onMessage(String(data)));
    socket.on("error", (error) => {
      if (!open) reject(error);
      else handlers.onError(error.message);
    });
    socket.on("close", (code, reason) => {
      if (open) handlers.onClose(code, String(reason));
    });
  });
}

/** A platform whose host is this test process: Node's fetch, the `ws` client, a store in memory. */
export function testPlatform(store: SecureStore) {
  const network = { offline: false, requests: [] as HttpRequest[] };
  const sockets: WebSocket[] = [];
  const transfers = fetchTransfers();
  const platform: Platform = {
    kind: "web",
    os: "web",
    oauthPlatform: "web",
    vibrancy: false,
    http: fetchHttp(network),
    upload: transfers.upload,
    download: transfers.download,
    connectSocket: (url, handlers) => {
      if (network.offline) return Promise.reject(new Error("Connection refused"));
      return connectWs(url, handlers, sockets);
    },
    secureStore: store,
    notifications: { permission: async () => false, request: async () => false, show: async () => {} },
    deepLinks: { current: async () => [], listen: async () => () => {} },
    dns: { supported: false, setMode: async () => {}, resolve: async () => ({ addresses: [], source: "system" }) },
    push: { supported: async () => false, register: async () => null },
    openUrl: async () => {},
    deviceName: async () => "Test laptop",
  };
  return { platform, network, sockets, transfers: transfers.log };
}
