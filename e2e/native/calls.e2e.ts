// Calls in the real desktop host. Debian's WebKitGTK is built without WebRTC, so the page must
// offer no call buttons here and say so when a call would be answered or joined, sending the
// server nothing.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startDevServer, type DevServer } from "../../devserver/src/server";
import { type RunningHost, invoke, launchHost, waitForBridge } from "./support/host";

let server: DevServer;
let host: RunningHost;

beforeAll(async () => {
  server = await startDevServer({ port: 0, testMode: true });
  host = await launchHost();
  await waitForBridge(host.session);
});

afterAll(async () => {
  await host?.stop();
  await server?.close();
});

async function waitInPage<T>(what: string, script: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    // While the page reloads the driver may answer without a script context; that is a retry.
    const value = await host.session.execute(script).catch(() => null);
    if (value !== null && value !== false && value !== undefined) return value as T;
    if (Date.now() > deadline) {
      const seen = await host.session.execute(`return document.getElementById("root")?.innerHTML.slice(0, 300) ?? "";`).catch((e: unknown) => String(e));
      throw new Error(`timed out waiting for ${what}; the page shows ${String(seen)}`);
    }
    await new Promise((done) => setTimeout(done, 200));
  }
}

describe("calls in the native window", () => {
  it("has no peer connection, offers no call buttons, and answering says the device cannot call", async () => {
    expect(await host.session.execute("return typeof RTCPeerConnection;")).toBe("undefined");

    const me = server.control.seedUser({ phone: "+79120000401", displayName: "Анна", username: "anna_native" });
    const peer = server.control.seedUser({ phone: "+79120000402", displayName: "Борис", username: "boris_native" });
    const chat = server.control.seedChat({ type: "direct", ownerId: peer.id, memberIds: [me.id] });
    const { tokens } = server.control.signIn(me.id);

    // Point the page at this server and hand it a stored session, as a signed-in start would find.
    // The first start must have finished: a token found while the page still uses its built-in
    // server belongs to another server and is deleted.
    await waitInPage("the first start", `return !!document.querySelector('[data-testid="auth-flow"][data-status="signedOut"]');`);
    expect(await invoke(host.session, "secure_set", { key: "refresh_token", value: tokens.refreshToken })).toEqual({ ok: true, value: null });
    await host.session.execute(
      `const [url] = arguments;
       localStorage.setItem("vexo.apiUrl", url);
       localStorage.setItem("vexo.apiUrl.lanKept", "1");
       localStorage.setItem("vexo.sessionServer", url);`,
      [server.url],
    );
    await host.session.navigate("vexo://localhost/");
    await waitForBridge(host.session);
    await waitInPage("the page to go online", `return !!document.querySelector('[data-realtime="online"]');`);

    const started = await fetch(`${server.url}/v1/chats/${chat.id}/call`, {
      method: "POST",
      headers: { Authorization: `Bearer ${server.control.signIn(peer.id).tokens.accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({ kind: "audio" }),
    });
    expect(started.status).toBe(200);
    // The chat's title arrives with its details, a moment after the card.
    await waitInPage("the incoming card", `return document.querySelector('[role="alertdialog"]')?.getAttribute("aria-label") === "Звонок: Борис";`);

    // The chat's header parts are there, without call buttons.
    await waitInPage("the chat's call header", `return !!document.querySelector('[data-testid="call-header"]');`);
    expect(
      await host.session.execute(
        `return [...document.querySelectorAll('[data-testid="call-header"] button')].map((b) => b.getAttribute("aria-label") ?? b.textContent);`,
      ),
    ).toEqual([]);

    await host.session.execute(`document.querySelector('[role="alertdialog"] button[aria-label="Ответить"]').click();`);
    await waitInPage("the text", `return document.body.innerText.includes("Звонки не поддерживаются на этом устройстве");`);
    expect(await host.session.execute(`return !!document.querySelector('[role="alertdialog"]');`)).toBe(false);
    // Nothing was asked of the server: the peer is still alone in the call.
    expect(server.control.runningCall(chat.id)?.participants).toEqual([peer.id]);

    // Once the card is gone the running call shows as a banner, whose join says the same.
    await waitInPage("the banner", `return !!document.querySelector('[data-testid="ongoing-call"]');`);
    await host.session.execute(`[...document.querySelectorAll('[data-testid="ongoing-call"] button')].find((b) => b.textContent === "Присоединиться").click();`);
    await new Promise((done) => setTimeout(done, 300));
    expect(server.control.runningCall(chat.id)?.participants).toEqual([peer.id]);
    expect(server.control.serverBugs()).toEqual([]);
  });
});
