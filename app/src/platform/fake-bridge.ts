import type { IpcArgs, IpcInvokeOptions, VexoIpc } from "./ipc";

export interface BridgeCall {
  command: string;
  args: IpcArgs | Uint8Array | undefined;
  options: IpcInvokeOptions | undefined;
}

type Handler = (args: IpcArgs | Uint8Array | undefined, options?: IpcInvokeOptions) => unknown;

/**
 * A stand-in for the desktop shell's script bridge: commands answer from handlers (an unknown
 * command is refused the way the host refuses it), channels and shell events can be fired by hand.
 */
export class FakeBridge implements VexoIpc {
  readonly calls: BridgeCall[] = [];
  readonly channels = new Map<number, (message: unknown) => void>();
  readonly listeners = new Map<string, (payload: unknown) => void>();
  readonly handlers: Record<string, Handler> = {};
  os = { platform: "linux", version: "12" };
  private nextChannel = 1;

  readonly Channel: VexoIpc["Channel"];

  constructor() {
    const channels = this.channels;
    const next = () => this.nextChannel++;
    this.Channel = class {
      readonly id: number;
      constructor(onMessage: (message: unknown) => void) {
        this.id = next();
        channels.set(this.id, onMessage);
      }
    };
  }

  invoke = async (command: string, args?: IpcArgs | Uint8Array, options?: IpcInvokeOptions) => {
    this.calls.push({ command, args, options });
    const handler = this.handlers[command];
    if (!handler) throw `Command ${command} not found`;
    return handler(args, options);
  };

  listen = async (event: string, handler: (payload: unknown) => void) => {
    this.listeners.set(event, handler);
    return () => {
      this.listeners.delete(event);
    };
  };

  on(command: string, handler: Handler): this {
    this.handlers[command] = handler;
    return this;
  }

  /** Delivers a message on the most recently created channel. */
  emit(message: unknown): void {
    const last = [...this.channels.values()].at(-1);
    if (!last) throw new Error("no channel");
    last(message);
  }

  callsOf(command: string): BridgeCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  install(): this {
    window.__VEXO_IPC__ = this;
    return this;
  }
}
