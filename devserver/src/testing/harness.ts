import { serverEventSchema, type AuthResult, type ServerEvent } from "@vexo/shared";
import { afterEach, expect } from "vitest";
import WebSocket from "ws";
import { TEST_OTP_CODE, type DevServerOptions } from "../options";
import { startDevServer, type DevServer } from "../server";

// Test support: a server per test on a free port, a small JSON client, and a socket client
// that queues frames so a test can wait for the one it expects.

const running: DevServer[] = [];

afterEach(async () => {
  const servers = running.splice(0);
  for (const server of servers) {
    const bugs = server.control.serverBugs();
    await server.close();
    expect(bugs, "answers and frames that broke their own schema").toEqual([]);
  }
});

export async function startTestServer(options: DevServerOptions = {}): Promise<DevServer> {
  const server = await startDevServer({ port: 0, testMode: true, wsAuthTimeoutMs: 200, ...options });
  running.push(server);
  return server;
}

export interface Reply {
  status: number;
  body: any;
  headers: Headers;
}

export async function call(
  server: DevServer,
  method: string,
  path: string,
  options: { body?: unknown; token?: string; headers?: Record<string, string> } = {},
): Promise<Reply> {
  const headers: Record<string, string> = { Accept: "application/json", ...options.headers };
  if (options.body !== undefined) headers["Content-Type"] = "application/json";
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  const response = await fetch(server.url + path, {
    method,
    headers,
    ...(options.body !== undefined ? { body: JSON.stringify(options.body) } : {}),
  });
  const text = await response.text();
  return { status: response.status, body: text === "" ? undefined : JSON.parse(text), headers: response.headers };
}

let phoneCounter = 0;

/** A fresh valid mobile number for each call: +7 912 xxx-xx-xx. */
export function nextPhone(): string {
  phoneCounter += 1;
  return `+7912${String(3_000_000 + phoneCounter).padStart(7, "0")}`;
}

export const testDevice = (deviceId = "device-under-test") => ({
  deviceId,
  deviceName: "Test laptop",
  os: "Linux",
  appVersion: "0.3.0",
});

/** The whole code round trip over HTTP; answers the sign-in result. */
export async function signInOverHttp(server: DevServer, phone = nextPhone(), deviceId = "device-under-test"): Promise<AuthResult> {
  const request = await call(server, "POST", "/v1/auth/otp/request", { body: { phone, deviceId, channel: "sms" } });
  expect(request.status).toBe(200);
  const verify = await call(server, "POST", "/v1/auth/otp/verify", {
    body: { requestId: request.body.requestId, phone, code: TEST_OTP_CODE, device: testDevice(deviceId) },
  });
  expect(verify.status).toBe(200);
  return verify.body as AuthResult;
}

/** A named account with a session, seeded without the code round trip. */
export function seededAccount(server: DevServer, displayName: string, username?: string) {
  const me = server.control.seedUser({ phone: nextPhone(), displayName, ...(username ? { username } : {}) });
  const { tokens, sessionId } = server.control.signIn(me.id);
  return { me, token: tokens.accessToken, tokens, sessionId };
}

export class TestSocket {
  private readonly frames: unknown[] = [];
  private waiters: (() => void)[] = [];
  readonly closed: Promise<{ code: number; reason: string }>;

  private constructor(readonly ws: WebSocket) {
    ws.on("message", (data) => {
      this.frames.push(JSON.parse(String(data)));
      for (const wake of this.waiters.splice(0)) wake();
    });
    this.closed = new Promise((resolve) => ws.on("close", (code, reason) => resolve({ code, reason: String(reason) })));
  }

  static async open(url: string): Promise<TestSocket> {
    const ws = new WebSocket(url);
    const socket = new TestSocket(ws);
    await new Promise<void>((resolve, reject) => {
      ws.once("open", () => resolve());
      ws.once("error", reject);
    });
    return socket;
  }

  /** Opens, authenticates and waits for `auth.ok`. */
  static async signedIn(url: string, token: string): Promise<TestSocket> {
    const socket = await TestSocket.open(url);
    socket.send({ type: "auth", accessToken: token });
    await socket.next("auth.ok");
    return socket;
  }

  send(frame: unknown): void {
    this.ws.send(typeof frame === "string" ? frame : JSON.stringify(frame));
  }

  /** The next frame of that type, skipping others; every frame read must pass the page's schema. */
  async next<T extends ServerEvent["type"]>(type: T, timeoutMs = 5000): Promise<Extract<ServerEvent, { type: T }>> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const index = this.frames.findIndex((f) => (f as { type?: string }).type === type);
      if (index >= 0) {
        const [frame] = this.frames.splice(index, 1);
        return serverEventSchema.parse(frame) as Extract<ServerEvent, { type: T }>;
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no ${type} frame within ${timeoutMs} ms; got ${JSON.stringify(this.frames)}`);
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  /** Frames received and not yet taken by `next`. */
  pending(): unknown[] {
    return [...this.frames];
  }

  close(): void {
    this.ws.close();
  }
}
