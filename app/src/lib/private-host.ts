/**
 * A URL host (name and port) on the user's own machine or network. Only the beginning of the
 * host is tested.
 */
export const PRIVATE_HOST = /^(?:localhost|127\.|10\.|192\.168\.|172\.(?:1[6-9]|2\d|3[01])\.|\[::1\])/;

export function isPrivateHost(host: string): boolean {
  return PRIVATE_HOST.test(host);
}
