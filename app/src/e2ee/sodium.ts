import sodium from "libsodium-wrappers-sumo";

// libsodium's WebAssembly is initialised once per page; every caller awaits the same promise.
let ready: Promise<void> | null = null;

export function cryptoReady(): Promise<void> {
  ready ??= sodium.ready;
  return ready;
}

export { sodium };
