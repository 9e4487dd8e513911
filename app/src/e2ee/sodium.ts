type Sodium = typeof import("libsodium-wrappers-sumo").default;

// libsodium (about a megabyte of script around its WebAssembly) is fetched as its own chunk the
// first time a caller awaits `cryptoReady`, so the page's first paint does not wait for it; it is
// initialised once per page, and every caller awaits the same promise. Every use of `sodium`
// comes after that await: before it the binding is unset.
export let sodium: Sodium;

let ready: Promise<void> | null = null;

export function cryptoReady(): Promise<void> {
  ready ??= import("libsodium-wrappers-sumo").then(async (module) => {
    await module.default.ready;
    sodium = module.default;
  });
  // A failed fetch of the chunk is not kept: the next caller tries again.
  ready.catch(() => {
    ready = null;
  });
  return ready;
}
