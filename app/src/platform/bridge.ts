// The script bridge the desktop window shell injects before the page's modules run.
// Calls go to the host as named commands; a rejection carries the host's plain text.

export type IpcArgs = Record<string, unknown>;

export interface IpcInvokeOptions {
  /** Call headers; used with a raw byte body. */
  headers?: Record<string, string>;
}

/** A per-call event channel; placed inside the arguments it travels as its id. */
export interface IpcChannel {
  readonly id: number;
}

export interface IpcOsValues {
  platform: string;
  version: string;
  family?: string;
  arch?: string;
  locale?: string | null;
}

export interface VexoIpc {
  invoke(command: string, args?: IpcArgs | Uint8Array, options?: IpcInvokeOptions): Promise<unknown>;
  Channel: new (onMessage: (message: unknown) => void) => IpcChannel;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  os: IpcOsValues;
}

declare global {
  interface Window {
    __VEXO_IPC__?: VexoIpc;
  }
}

export function bridgePresent(): boolean {
  return typeof window !== "undefined" && window.__VEXO_IPC__ !== undefined;
}
