/**
 * A URL host (name and port) on the user's own machine or network. Only the beginning of the
 * host is tested.
 */
export const PRIVATE_HOST = /^(?:localhost|127\.|10\.|192\.168\.|172\.(?:1[6-9]|2\d|3[01])\.|\[::1\])/;

export function isPrivateHost(host: string): boolean {
  return PRIVATE_HOST.test(host);
}

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;

function isLocalIpv4(hostname: string): boolean {
  const match = IPV4.exec(hostname);
  if (!match) return false;
  const [a, b] = [Number(match[1]), Number(match[2])];
  return a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 169 && b === 254);
}

/**
 * Whether traffic to this host name stays on this machine or the user's own network: loopback
 * (localhost and its subdomains, 127.0.0.0/8, ::1), the private IPv4 ranges, link-local
 * addresses and IPv6 unique-local ones. Unlike `isPrivateHost` the whole name is tested, so
 * `10.example.com` or `localhost.example.com` are not local. Takes `URL.hostname`, which the URL
 * parser has already lower-cased and written in its canonical address forms.
 */
export function isLocalNetworkHostname(hostname: string): boolean {
  if (hostname === "localhost" || hostname.endsWith(".localhost")) return true;
  if (isLocalIpv4(hostname)) return true;
  if (!hostname.startsWith("[")) return false;
  // Canonical IPv6 drops leading zeros, so a range's first group has all four digits.
  return hostname === "[::1]" || /^\[f[cd][0-9a-f]{2}:/.test(hostname) || /^\[fe[89ab][0-9a-f]:/.test(hostname);
}
