import { describe, expect, it } from "vitest";
import { isLocalNetworkHostname } from "./private-host";

describe("isLocalNetworkHostname", () => {
  it.each([
    ["localhost", true],
    ["app.localhost", true],
    ["127.0.0.1", true],
    ["127.1.2.3", true],
    ["10.0.0.1", true],
    ["172.16.0.1", true],
    ["172.31.255.255", true],
    ["192.168.0.1", true],
    ["169.254.10.1", true],
    ["[::1]", true],
    ["[fc00::1]", true],
    ["[fd12:3456::1]", true],
    ["[fe80::1]", true],
    ["172.15.0.1", false],
    ["172.32.0.1", false],
    ["192.169.0.1", false],
    ["8.8.8.8", false],
    ["localhost.example.com", false],
    ["10.example.com", false],
    ["127.0.0.1.example.com", false],
    ["example.com", false],
    // 0xfc and 0xfe8 in the first group lie outside the unique-local and link-local ranges.
    ["[fc::1]", false],
    ["[fe8::1]", false],
    ["[fec0::1]", false],
    ["[2001:db8::1]", false],
    ["[::ffff:7f00:1]", false],
  ])("%s: %s", (hostname, local) => {
    expect(isLocalNetworkHostname(hostname)).toBe(local);
  });

  it("agrees with the URL parser's canonical forms", () => {
    expect(isLocalNetworkHostname(new URL("http://0x7f.1/").hostname)).toBe(true);
    expect(isLocalNetworkHostname(new URL("http://[FD00:0:0::1]/").hostname)).toBe(true);
    expect(isLocalNetworkHostname(new URL("http://LOCALHOST:3000/").hostname)).toBe(true);
  });
});
