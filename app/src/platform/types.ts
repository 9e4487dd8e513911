// What the page needs of its host. The desktop host and the browser build both provide this
// object; nothing outside app/src/platform talks to the host directly.

export type OsName = "macos" | "windows" | "linux" | "android" | "ios" | "web";

export interface HttpRequest {
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string;
  timeoutMs?: number;
}

export interface HttpResponse {
  status: number;
  /** Lower-case header name to value. */
  headers: Record<string, string>;
  body: string;
}

export interface SecureStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

export interface SocketHandlers {
  onMessage(data: string): void;
  onClose(code: number, reason: string): void;
  onError(message: string): void;
}

export interface SocketConnection {
  /** Never throws; a failure is reported through `onError`. */
  send(data: string): void;
  close(): void;
}

export type DnsMode = { mode: "google" } | { mode: "system" } | { mode: "custom"; url: string };

export type DnsSource = "literal" | "cache" | "doh" | "system" | "systemFallback";

export interface DnsResolution {
  addresses: string[];
  source: DnsSource;
}

export type WsEvent =
  | { type: "open" }
  | { type: "message"; data: string }
  | { type: "closed"; code: number; reason: string }
  | { type: "error"; message: string };

export interface PushConfig {
  projectId: string;
  applicationId: string;
  apiKey: string;
  senderId: string;
}

export type UploadProgress = (fraction: number) => void;

export interface Notifications {
  permission(): Promise<boolean>;
  request(): Promise<boolean>;
  show(title: string, body: string): Promise<void>;
}

export interface DeepLinks {
  current(): Promise<string[]>;
  listen(handler: (urls: string[]) => void): Promise<() => void>;
}

/** The resolver's mode now and where its last answer came from. */
export interface DnsStatus {
  mode: DnsMode;
  lastSource: DnsSource | null;
}

export interface DnsControl {
  supported: boolean;
  setMode(mode: DnsMode): Promise<void>;
  resolve(host: string): Promise<DnsResolution>;
  /** The mode in force, which a refused or not yet applied choice leaves as it was. */
  status?(): Promise<DnsStatus>;
}

export interface Push {
  supported(): Promise<boolean>;
  register(config: PushConfig): Promise<string | null>;
}

export type OpenPurpose = "link" | "sign-in";

export interface Platform {
  kind: "native" | "web";
  os: OsName;
  oauthPlatform: "desktop" | "android" | "web";
  vibrancy: boolean;
  http(request: HttpRequest): Promise<HttpResponse>;
  upload(
    url: string,
    bytes: Uint8Array,
    headers: Record<string, string>,
    onProgress?: UploadProgress,
  ): Promise<void>;
  download(url: string): Promise<Uint8Array>;
  connectSocket(url: string, handlers: SocketHandlers): Promise<SocketConnection>;
  secureStore: SecureStore;
  notifications: Notifications;
  deepLinks: DeepLinks;
  dns: DnsControl;
  push: Push;
  /** `sign-in`: a sign-in page from the server, which may only be a web address. */
  openUrl(url: string, purpose?: OpenPurpose): Promise<void>;
  deviceName(): Promise<string>;
}
