import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "./fake-bridge";
import { createNativePlatform } from "./native";
import type { SocketHandlers } from "./types";

afterEach(() => {
  delete window.__VEXO_IPC__;
});

function bridge(os = { platform: "linux", version: "12" }) {
  const fake = new FakeBridge().install();
  fake.os = os;
  return fake;
}

describe("native platform identity", () => {
  it.each([
    { shell: "macos", os: "macos", oauth: "desktop", vibrancy: true },
    { shell: "windows", os: "windows", oauth: "desktop", vibrancy: false },
    { shell: "linux", os: "linux", oauth: "desktop", vibrancy: false },
    { shell: "android", os: "android", oauth: "android", vibrancy: false },
    { shell: "ios", os: "ios", oauth: "android", vibrancy: false },
    { shell: "freebsd", os: "linux", oauth: "desktop", vibrancy: false },
    { shell: "web", os: "linux", oauth: "desktop", vibrancy: false },
    { shell: "constructor", os: "linux", oauth: "desktop", vibrancy: false },
  ])("the shell's $shell reads as $os", ({ shell, os, oauth, vibrancy }) => {
    bridge({ platform: shell, version: "1" });
    const native = createNativePlatform();
    expect({ kind: native.kind, os: native.os, oauth: native.oauthPlatform, vibrancy: native.vibrancy }).toEqual({
      kind: "native",
      os,
      oauth,
      vibrancy,
    });
  });
});

describe("native http", () => {
  it("sends the request as net_fetch's one argument and gives its answer", async () => {
    const fake = bridge().on("net_fetch", () => ({ status: 404, headers: { "content-type": "text/html" }, body: "<p>" }));
    const request = { method: "GET", url: "https://a.example/v1/me", headers: { Accept: "application/json" }, timeoutMs: 20000 };
    await expect(createNativePlatform().http(request)).resolves.toEqual({
      status: 404,
      headers: { "content-type": "text/html" },
      body: "<p>",
    });
    expect(fake.calls).toEqual([{ command: "net_fetch", args: { request }, options: undefined }]);
  });

  it("passes the host's rejection through unchanged", async () => {
    bridge().on("net_fetch", () => Promise.reject("error sending request for url (https://a.example/)"));
    await expect(createNativePlatform().http({ method: "GET", url: "https://a.example/" })).rejects.toBe(
      "error sending request for url (https://a.example/)",
    );
  });

  it("refuses an answer of the wrong shape", async () => {
    bridge().on("net_fetch", () => ({ status: "200" }));
    await expect(createNativePlatform().http({ method: "GET", url: "https://a.example/" })).rejects.toThrow(
      "unexpected answer from net_fetch",
    );
  });
});

describe("native upload", () => {
  const bytes = Uint8Array.of(1, 2, 3, 250);
  const url = "https://bucket.example/obj?sig=1";

  it.each<{ name: string; headers: Record<string, string>; call: Record<string, string> }>([
    {
      name: "the presigned content type only",
      headers: { "Content-Type": "image/png", "x-amz-meta-owner": "u1", "Cache-Control": "no-store" },
      call: { "x-vexo-url": url, "x-vexo-method": "PUT", "x-vexo-content-type": "image/png" },
    },
    {
      name: "no content type when the presign has none",
      headers: { "x-amz-acl": "private" },
      call: { "x-vexo-url": url, "x-vexo-method": "PUT" },
    },
    {
      name: "a lower-case presigned content type",
      headers: { "content-type": "audio/ogg" },
      call: { "x-vexo-url": url, "x-vexo-method": "PUT", "x-vexo-content-type": "audio/ogg" },
    },
  ])("sends the raw bytes with $name", async ({ headers, call }) => {
    const fake = bridge().on("net_upload", () => 200);
    const progress = vi.fn();
    await createNativePlatform().upload(url, bytes, headers, progress);
    expect(fake.calls).toEqual([{ command: "net_upload", args: bytes, options: { headers: call } }]);
    expect(progress).not.toHaveBeenCalled();
  });

  it.each<{ name: string; headers: Record<string, string>; contentType?: string }>([
    { name: "with a content type", headers: { "Content-Type": "image/png", "x-other": "1" }, contentType: "image/png" },
    { name: "without a content type", headers: { "x-other": "1" }, contentType: undefined },
  ])("sends the JSON form on Android $name", async ({ headers, contentType }) => {
    const fake = bridge({ platform: "android", version: "14" }).on("net_upload", () => 201);
    await createNativePlatform().upload(url, bytes, headers);
    const expected: Record<string, unknown> = { url, method: "PUT", data: "AQID+g==" };
    if (contentType) expected.contentType = contentType;
    expect(fake.calls).toEqual([{ command: "net_upload", args: expected, options: undefined }]);
  });

  it.each([
    { platform: "linux", status: 200, error: null },
    { platform: "linux", status: 299, error: null },
    { platform: "linux", status: 199, error: "upload failed: HTTP 199" },
    { platform: "linux", status: 300, error: "upload failed: HTTP 300" },
    { platform: "linux", status: 403, error: "upload failed: HTTP 403" },
    { platform: "android", status: 403, error: "upload failed: HTTP 403" },
    { platform: "macos", status: 500, error: "upload failed: HTTP 500" },
  ])("status $status on $platform: $error", async ({ platform, status, error }) => {
    bridge({ platform, version: "1" }).on("net_upload", () => status);
    const upload = createNativePlatform().upload(url, bytes, {});
    if (error) await expect(upload).rejects.toThrow(error);
    else await expect(upload).resolves.toBeUndefined();
  });
});

describe("native download", () => {
  it.each([
    { name: "a byte buffer", reply: () => Uint8Array.of(9, 8, 7).buffer },
    { name: "an array of numbers", reply: () => [9, 8, 7] },
  ])("turns $name into bytes", async ({ reply }) => {
    const fake = bridge().on("net_download", reply);
    await expect(createNativePlatform().download("https://cdn.example/f")).resolves.toEqual(Uint8Array.of(9, 8, 7));
    expect(fake.calls[0]?.args).toEqual({ url: "https://cdn.example/f" });
  });

  it("refuses numbers that are not bytes", async () => {
    bridge().on("net_download", () => [1, 256]);
    await expect(createNativePlatform().download("https://cdn.example/f")).rejects.toThrow("unexpected answer");
  });
});

function recorder() {
  const log: string[] = [];
  const handlers: SocketHandlers = {
    onMessage: (data) => log.push(`message ${data}`),
    onClose: (code, reason) => log.push(`close ${code} ${reason}`),
    onError: (message) => log.push(`error ${message}`),
  };
  return { log, handlers };
}

describe("native sockets", () => {
  it.each([
    {
      name: "one close for two closed events",
      events: [
        { type: "message", data: "a" },
        { type: "closed", code: 1000, reason: "bye" },
        { type: "closed", code: 1006, reason: "connection lost" },
      ],
      log: ["message a", "close 1000 bye"],
    },
    {
      name: "an error that does not stop a later close",
      events: [
        { type: "error", message: "connection reset" },
        { type: "closed", code: 1006, reason: "connection lost" },
      ],
      log: ["error connection reset", "close 1006 connection lost"],
    },
    {
      name: "open ignored",
      events: [{ type: "open" }, { type: "message", data: "{\"type\":\"pong\"}" }],
      log: ['message {"type":"pong"}'],
    },
    {
      name: "events as compact JSON text",
      events: ['{"type":"message","data":"x"}', '{"type":"closed","code":1005,"reason":""}'],
      log: ["message x", "close 1005 "],
    },
    {
      name: "malformed events dropped",
      events: [{ type: "message" }, { type: "closed", code: "1000" }, "not json", { type: "other" }],
      log: [],
    },
  ])("delivers $name", async ({ events, log: expected }) => {
    const fake = bridge().on("ws_connect", () => 7);
    const { log, handlers } = recorder();
    await createNativePlatform().connectSocket("wss://a.example/v1/ws", handlers);
    for (const event of events) fake.emit(event);
    expect(log).toEqual(expected);
  });

  it("hands ws_connect the URL and a channel, and hears events sent before the id", async () => {
    const fake = bridge();
    fake.on("ws_connect", () => {
      fake.emit({ type: "message", data: "early" });
      return 3;
    });
    const { log, handlers } = recorder();
    await createNativePlatform().connectSocket("wss://a.example/v1/ws", handlers);
    const args = fake.callsOf("ws_connect")[0]?.args as { url: string; onEvent: { id: number } };
    expect(args.url).toBe("wss://a.example/v1/ws");
    expect(args.onEvent).toBeInstanceOf(fake.Channel);
    expect(fake.channels.has(args.onEvent.id)).toBe(true);
    expect(log).toEqual(["message early"]);
  });

  it("rejects with the host's text when the connection fails", async () => {
    bridge().on("ws_connect", () => Promise.reject("failed to lookup address information"));
    await expect(createNativePlatform().connectSocket("wss://a.example", recorder().handlers)).rejects.toBe(
      "failed to lookup address information",
    );
  });

  it("sends in order without waiting and reports a send after close through onError", async () => {
    const fake = bridge().on("ws_connect", () => 5);
    let open = true;
    fake.on("ws_send", () => (open ? null : Promise.reject("socket is closed")));
    fake.on("ws_close", () => {
      open = false;
      return Promise.reject("socket is closed");
    });
    const { log, handlers } = recorder();
    const socket = await createNativePlatform().connectSocket("wss://a.example", handlers);

    expect(socket.send("one")).toBeUndefined();
    socket.send("two");
    socket.close();
    expect(() => socket.send("three")).not.toThrow();
    await vi.waitFor(() => expect(log).toEqual(["error socket is closed"]));

    expect(fake.calls.slice(1).map((c) => [c.command, c.args])).toEqual([
      ["ws_send", { id: 5, data: "one" }],
      ["ws_send", { id: 5, data: "two" }],
      ["ws_close", { id: 5 }],
      ["ws_send", { id: 5, data: "three" }],
    ]);
    fake.emit({ type: "closed", code: 1000, reason: "" });
    expect(log).toEqual(["error socket is closed", "close 1000 "]);
  });
});

describe("native secure store, DNS, push and opener", () => {
  it("maps each member onto its command", async () => {
    const fake = bridge()
      .on("secure_get", (args) => ((args as { key: string }).key === "refresh_token" ? "tok" : null))
      .on("secure_set", () => null)
      .on("secure_delete", () => null)
      .on("net_set_dns", () => null)
      .on("net_resolve", () => ({ addresses: ["127.0.0.1"], source: "literal" }))
      .on("net_dns_status", () => ({ mode: { mode: "google" }, lastSource: null }))
      .on("push_supported", () => false)
      .on("push_token", () => null)
      .on("plugin:opener|open_url", () => null);
    const native = createNativePlatform();

    expect(await native.secureStore.get("refresh_token")).toBe("tok");
    expect(await native.secureStore.get("e2ee_sk")).toBeNull();
    await native.secureStore.set("e2ee_pk", "pk");
    await native.secureStore.delete("e2ee_pk");
    expect(native.dns.supported).toBe(true);
    await native.dns.setMode({ mode: "custom", url: "https://dns.example/resolve" });
    expect(await native.dns.resolve("127.0.0.1")).toEqual({ addresses: ["127.0.0.1"], source: "literal" });
    expect(await native.dns.status!()).toEqual({ mode: { mode: "google" }, lastSource: null });
    expect(await native.push.supported()).toBe(false);
    const config = { projectId: "p", applicationId: "a", apiKey: "k", senderId: "s" };
    expect(await native.push.register(config)).toBeNull();
    await native.openUrl("https://vexo.example/download");
    await native.openUrl("https://accounts.example.com/auth", "sign-in");

    expect(fake.calls.map((c) => [c.command, c.args])).toEqual([
      ["secure_get", { key: "refresh_token" }],
      ["secure_get", { key: "e2ee_sk" }],
      ["secure_set", { key: "e2ee_pk", value: "pk" }],
      ["secure_delete", { key: "e2ee_pk" }],
      ["net_set_dns", { mode: { mode: "custom", url: "https://dns.example/resolve" } }],
      ["net_resolve", { host: "127.0.0.1" }],
      ["net_dns_status", undefined],
      ["push_supported", undefined],
      ["push_token", { config }],
      ["plugin:opener|open_url", { url: "https://vexo.example/download" }],
      // The host holds a sign-in page to web addresses on its own side too.
      ["plugin:opener|open_url", { url: "https://accounts.example.com/auth", purpose: "sign-in" }],
    ]);
  });

  it("passes a refusal of the keychain to the caller", async () => {
    bridge().on("secure_set", () => Promise.reject("keychain is locked"));
    await expect(createNativePlatform().secureStore.set("refresh_token", "x")).rejects.toBe("keychain is locked");
  });
});

describe("native notifications and deep links", () => {
  it.each([
    { granted: true, answer: undefined, result: true, asked: false },
    { granted: false, answer: "granted", result: true, asked: true },
    { granted: false, answer: "denied", result: false, asked: true },
    { granted: false, answer: "default", result: false, asked: true },
  ])("request when granted=$granted and the answer is $answer", async ({ granted, answer, result, asked }) => {
    const fake = bridge()
      .on("plugin:notification|is_permission_granted", () => granted)
      .on("plugin:notification|request_permission", () => answer);
    const native = createNativePlatform();
    expect(await native.notifications.permission()).toBe(granted);
    expect(await native.notifications.request()).toBe(result);
    expect(fake.callsOf("plugin:notification|request_permission")).toHaveLength(asked ? 1 : 0);
  });

  it("shows a notification without waiting and swallows its failure", async () => {
    const fake = bridge().on("plugin:notification|notify", () => Promise.reject("no notification service"));
    await expect(createNativePlatform().notifications.show("Анна", "Привет")).resolves.toBeUndefined();
    expect(fake.callsOf("plugin:notification|notify")[0]?.args).toEqual({ title: "Анна", body: "Привет" });
  });

  it.each([
    { answer: null, urls: [] },
    { answer: [], urls: [] },
    { answer: ["zurodere://join/abc"], urls: ["zurodere://join/abc"] },
  ])("current deep links for the answer $answer", async ({ answer, urls }) => {
    bridge().on("plugin:deep-link|get_current", () => answer);
    expect(await createNativePlatform().deepLinks.current()).toEqual(urls);
  });

  it("listens to new deep links until told to stop", async () => {
    const fake = bridge();
    const handler = vi.fn();
    const stop = await createNativePlatform().deepLinks.listen(handler);
    const fire = (payload: unknown) => fake.listeners.get("deep-link://new-url")?.(payload);
    fire(["zurodere://c/news"]);
    fire({ payload: ["zurodere://auth?ticket=t"] });
    fire({ nonsense: true });
    stop();
    fire(["zurodere://c/late"]);
    expect(handler.mock.calls).toEqual([[["zurodere://c/news"]], [["zurodere://auth?ticket=t"]]]);
  });
});

describe("native device name", () => {
  it.each([
    { os: { platform: "macos", version: "14.5" }, host: null, name: "macOS 14.5" },
    { os: { platform: "linux", version: "12" }, host: null, name: "Linux 12" },
    { os: { platform: "windows", version: "10.0.22631" }, host: null, name: "Windows 10.0.22631" },
    { os: { platform: "linux", version: "12" }, host: "workstation", name: "workstation · Linux 12" },
    { os: { platform: "ios", version: "17.1" }, host: "", name: "iOS 17.1" },
  ])("is $name", async ({ os, host, name }) => {
    const fake = bridge(os);
    if (host !== null) fake.on("plugin:os|hostname", () => host);
    expect(await createNativePlatform().deviceName()).toBe(name);
  });
});
