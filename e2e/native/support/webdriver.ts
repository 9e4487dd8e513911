// A small W3C WebDriver client over fetch, enough to drive the desktop host through
// WebKitWebDriver: sessions, scripts, frames, the window rectangle, key input and screenshots.
import { z } from "zod";

const errorBody = z.object({
  value: z.object({ error: z.string(), message: z.string() }).passthrough(),
});
const valueBody = z.object({ value: z.unknown() });
const sessionBody = z.object({
  value: z.object({ sessionId: z.string(), capabilities: z.record(z.string(), z.unknown()) }),
});
const elementBody = z.object({ value: z.record(z.string(), z.string()) });
const rectBody = z.object({
  value: z.object({ x: z.number(), y: z.number(), width: z.number(), height: z.number() }),
});

export type Rect = z.infer<typeof rectBody>["value"];
export type ElementRef = Record<string, string>;

/** The W3C key under which an element reference carries its id. */
const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

function elementId(element: ElementRef): string {
  const id = element[ELEMENT_KEY];
  if (id === undefined) throw new WebDriverError("invalid argument", "not an element reference");
  return id;
}

export class WebDriverError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(`${code}: ${message}`);
  }
}

async function request(url: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? undefined : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json: unknown = await response.json();
  if (!response.ok) {
    const failure = errorBody.safeParse(json);
    if (failure.success) throw new WebDriverError(failure.data.value.error, failure.data.value.message);
    throw new WebDriverError("unknown error", `HTTP ${response.status}`);
  }
  return json;
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private url(path: string): string {
    return `${this.base}/session/${this.id}${path}`;
  }

  async execute(script: string, args: unknown[] = []): Promise<unknown> {
    return valueBody.parse(await request(this.url("/execute/sync"), "POST", { script, args })).value;
  }

  /** The window's content as PNG bytes. */
  async screenshot(): Promise<Buffer> {
    const value = valueBody.parse(await request(this.url("/screenshot"), "GET")).value;
    return Buffer.from(z.string().parse(value), "base64");
  }

  /** The script's last argument is the callback that finishes it. */
  async executeAsync(script: string, args: unknown[] = []): Promise<unknown> {
    return valueBody.parse(await request(this.url("/execute/async"), "POST", { script, args })).value;
  }

  async setScriptTimeout(ms: number): Promise<void> {
    await request(this.url("/timeouts"), "POST", { script: ms });
  }

  async findElement(css: string): Promise<ElementRef> {
    const body = await request(this.url("/element"), "POST", { using: "css selector", value: css });
    return elementBody.parse(body).value;
  }

  /** Clicks an element as a user would: scrolled into view, at its centre. */
  async click(element: ElementRef): Promise<void> {
    await request(this.url(`/element/${elementId(element)}/click`), "POST", {});
  }

  /** Types text into an element, key by key. */
  async sendKeys(element: ElementRef, text: string): Promise<void> {
    await request(this.url(`/element/${elementId(element)}/value`), "POST", { text });
  }

  async switchToFrame(element: ElementRef | null): Promise<void> {
    await request(this.url("/frame"), "POST", { id: element });
  }

  async windowRect(): Promise<Rect> {
    return rectBody.parse(await request(this.url("/window/rect"), "GET")).value;
  }

  async setWindowRect(rect: { width: number; height: number }): Promise<Rect> {
    return rectBody.parse(await request(this.url("/window/rect"), "POST", rect)).value;
  }

  /** Presses the keys together and lets them go in reverse order, as a user types a chord. */
  async pressChord(keys: string[]): Promise<void> {
    const actions = [
      ...keys.map((value) => ({ type: "keyDown", value })),
      ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
    ];
    await request(this.url("/actions"), "POST", { actions: [{ type: "key", id: "keyboard", actions }] });
    await request(this.url("/actions"), "DELETE");
  }

  /** Moves the mouse to a point of the viewport, as a user moves it out of the way. */
  async movePointer(x: number, y: number): Promise<void> {
    const actions = [{ type: "pointerMove", x, y, origin: "viewport", duration: 0 }];
    await request(this.url("/actions"), "POST", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
    await request(this.url("/actions"), "DELETE");
  }

  /** The page's viewport as a PNG. */
  async screenshot(): Promise<Buffer> {
    const body = await request(this.url("/screenshot"), "GET");
    return Buffer.from(z.string().parse(valueBody.parse(body).value), "base64");
  }

  async navigate(url: string): Promise<void> {
    await request(this.url("/url"), "POST", { url });
  }

  async currentUrl(): Promise<string> {
    return z.string().parse(valueBody.parse(await request(this.url("/url"), "GET")).value);
  }

  async closeWindow(): Promise<void> {
    await request(this.url("/window"), "DELETE");
  }

  async delete(): Promise<void> {
    await request(this.url(""), "DELETE");
  }
}

export async function waitForDriver(base: string, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const body = valueBody.parse(await request(`${base}/status`, "GET"));
      const ready = z.object({ ready: z.boolean() }).safeParse(body.value);
      if (ready.success && ready.data.ready) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start at ${base}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function newSession(base: string, binary: string, args: string[]): Promise<Session> {
  const body = await request(`${base}/session`, "POST", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
  });
  return new Session(base, sessionBody.parse(body).value.sessionId);
}
