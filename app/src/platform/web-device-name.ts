/** "<browser> · <system>" from the user agent, the best a web page can say about its device. */
export function browserName(userAgent: string): string {
  if (userAgent.includes("Edg/")) return "Edge";
  if (userAgent.includes("Chrome/")) return "Chrome";
  if (userAgent.includes("Firefox/")) return "Firefox";
  if (userAgent.includes("Safari/")) return "Safari";
  return "Browser";
}

export function browserOs(userAgent: string): string {
  if (userAgent.includes("Mac OS X")) return "macOS";
  if (userAgent.includes("Windows")) return "Windows";
  if (userAgent.includes("Android")) return "Android";
  return "Linux";
}

export function webDeviceName(userAgent: string): string {
  return `${browserName(userAgent)} · ${browserOs(userAgent)}`;
}
