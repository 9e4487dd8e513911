import { describe, expect, it } from "vitest";
import { isPrivateHost } from "./private-host";
import {
  API_URL_KEY,
  LAN_KEPT_KEY,
  defaultApiUrl,
  normaliseAddress,
  resolveApiUrl,
  socketUrl,
  validateApiUrl,
} from "./server-address";

const PUBLIC_DEFAULT = "https://api.vexo.example";
const PRIVATE_DEFAULT = "http://127.0.0.1:3000";

function storageWith(entries: Record<string, string>): Storage {
  localStorage.clear();
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  return localStorage;
}

describe("the private-address test", () => {
  it.each([
    ["localhost:3000", true],
    ["127.0.0.1", true],
    ["10.1.2.3:8080", true],
    ["192.168.0.7:3000", true],
    ["172.16.0.1", true],
    ["172.20.5.5", true],
    ["172.31.255.1", true],
    ["[::1]:3000", true],
    ["172.15.0.1", false],
    ["172.32.0.1", false],
    ["192.169.0.1", false],
    ["11.0.0.1", false],
    ["api.vexo.example", false],
    ["[::2]", false],
  ])("%s is private: %s", (host, expected) => {
    expect(isPrivateHost(host)).toBe(expected);
  });
});

describe("the stored server address at start", () => {
  it.each<{ name: string; entries: Record<string, string>; defaultUrl: string; apiUrl: string; kept: boolean }>([
    {
      name: "a LAN address with a port is dropped under a public default",
      entries: { [API_URL_KEY]: "http://192.168.1.20:3000" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: PUBLIC_DEFAULT,
      kept: false,
    },
    {
      name: "the same address stays when the user chose it here",
      entries: { [API_URL_KEY]: "http://192.168.1.20:3000", [LAN_KEPT_KEY]: "1" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: "http://192.168.1.20:3000",
      kept: true,
    },
    {
      name: "172.20. is private and dropped",
      entries: { [API_URL_KEY]: "http://172.20.0.4" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: PUBLIC_DEFAULT,
      kept: false,
    },
    {
      name: "172.15. is public and stays",
      entries: { [API_URL_KEY]: "http://172.15.0.4" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: "http://172.15.0.4",
      kept: true,
    },
    {
      name: "172.32. is public and stays",
      entries: { [API_URL_KEY]: "https://172.32.0.4:8443/" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: "https://172.32.0.4:8443",
      kept: true,
    },
    {
      name: "nothing is dropped under a private default",
      entries: { [API_URL_KEY]: "http://10.0.0.2:3000" },
      defaultUrl: PRIVATE_DEFAULT,
      apiUrl: "http://10.0.0.2:3000",
      kept: true,
    },
    {
      name: "a text that is not a URL stays as it is",
      entries: { [API_URL_KEY]: "192.168.1.20:3000" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: "192.168.1.20:3000",
      kept: true,
    },
    {
      name: "an empty entry means the default",
      entries: { [API_URL_KEY]: "" },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: PUBLIC_DEFAULT,
      kept: true,
    },
    {
      name: "a public custom address is normalised",
      entries: { [API_URL_KEY]: "  https://chat.example.org///  " },
      defaultUrl: PUBLIC_DEFAULT,
      apiUrl: "https://chat.example.org",
      kept: true,
    },
  ])("$name", ({ entries, defaultUrl, apiUrl, kept }) => {
    const storage = storageWith(entries);
    expect(resolveApiUrl(storage, defaultUrl)).toBe(apiUrl);
    expect(storage.getItem(API_URL_KEY)).toBe(kept ? (entries[API_URL_KEY] ?? null) : null);
    expect(storage.getItem(LAN_KEPT_KEY)).toBe(entries[LAN_KEPT_KEY] ?? null);
  });

  it("uses the default when storage cannot be read", () => {
    const broken = {
      getItem() {
        throw new Error("SecurityError");
      },
    } as unknown as Storage;
    expect(resolveApiUrl(broken, PUBLIC_DEFAULT)).toBe(PUBLIC_DEFAULT);
    expect(resolveApiUrl(null, PUBLIC_DEFAULT)).toBe(PUBLIC_DEFAULT);
  });
});

describe("validateApiUrl", () => {
  it.each([
    ["https://Chat.Example.org/some/path/", "https://chat.example.org"],
    ["https://chat.example.org:443", "https://chat.example.org"],
    ["http://chat.example.org:80/", "http://chat.example.org"],
    ["http://user:pw@10.0.0.2:3000/x?y#z", "http://10.0.0.2:3000"],
    ["  https://chat.example.org:8443//  ", "https://chat.example.org:8443"],
    ["http://[::1]:3000", "http://[::1]:3000"],
    ["ftp://chat.example.org", null],
    ["chat.example.org", null],
    ["javascript:alert(1)", null],
    ["", null],
  ])("%j gives %j", (value, expected) => {
    expect(validateApiUrl(value)).toBe(expected);
  });
});

describe("address helpers", () => {
  it.each([
    ["http://127.0.0.1:3000", "ws://127.0.0.1:3000/v1/ws"],
    ["https://api.vexo.example", "wss://api.vexo.example/v1/ws"],
  ])("the socket of %s is %s", (apiUrl, ws) => {
    expect(socketUrl(apiUrl, "/v1/ws")).toBe(ws);
  });

  it.each([
    [undefined, "http://127.0.0.1:3000"],
    ["", "http://127.0.0.1:3000"],
    ["   ", "http://127.0.0.1:3000"],
    [" https://api.vexo.example/ ", "https://api.vexo.example"],
  ])("the build setting %j gives the default %s", (setting, expected) => {
    expect(defaultApiUrl(setting)).toBe(expected);
  });

  it("normalises by cutting blanks, then every trailing slash", () => {
    expect(normaliseAddress("\t https://a.example/x// \n")).toBe("https://a.example/x");
  });
});
