// Calls in the real desktop host. Debian's WebKitGTK is built without WebRTC, so the page must
// offer no call buttons here and say so when a call would be answered or joined, sending the
// server nothing.
import { describe, expect, it } from "vitest";
import { signInHostPage } from "./support/conversation";
import { useHostAndServer } from "./support/host-and-server";

const suite = useHostAndServer();

async function waitInPage<T>(what: string, script: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    // While the page reloads the driver may answer without a script context; that is a retry.
    const value = await suite.host.session.execute(script).catch(() => null);
    if (value !== null && value !== false && value !== undefined) return value as T;
    if (Date.now() > deadline) {
      const seen = await suite.host.session.execute(`return document.getElementById("root")?.innerHTML.slice(0, 300) ?? "";`).catch((e: unknown) => String(e));
      throw new Error(`timed out waiting for ${what}; the page shows ${String(seen)}`);
    }
    await new Promise((done) => setTimeout(done, 200));
  }
}

describe("calls in the native window", () => {
  it("has no peer connection, offers no call buttons, and answering says the device cannot call", async () => {
    expect(await suite.host.session.execute("return typeof RTCPeerConnection;")).toBe("undefined");

    const me = suite.server.control.seedUser({ phone: "+79120000401", displayName: "Анна", username: "anna_native" });
    const peer = suite.server.control.seedUser({ phone: "+79120000402", displayName: "Борис", username: "boris_native" });
    const chat = suite.server.control.seedChat({ type: "direct", ownerId: peer.id, memberIds: [me.id] });
    const { tokens } = suite.server.control.signIn(me.id);

    // Point the page at this server and hand it a stored session, as a signed-in start would find.
    await signInHostPage(suite.host, suite.server, tokens.refreshToken);

    // The chat opened from the list: its header is there, with the information toggle and without call buttons.
    await waitInPage(
      "the chat in the list",
      `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Борис"));
       b?.click();
       return !!b;`,
    );
    const headerButtons = `const labels = [...document.querySelectorAll('section[aria-label="Борис"] header button')].map((b) => b.getAttribute("aria-label") ?? b.textContent);`;
    const callButtons = (labels: string[]) => labels.filter((label) => label === "Аудиозвонок" || label === "Видеозвонок");
    const opened = await waitInPage<string[]>("the chat's header", `${headerButtons} return labels.includes("Информация") ? labels : null;`);
    expect(callButtons(opened)).toEqual([]);

    const started = await fetch(`${suite.server.url}/v1/chats/${chat.id}/call`, {
      method: "POST",
      headers: { Authorization: `Bearer ${suite.server.control.signIn(peer.id).tokens.accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({ kind: "audio" }),
    });
    expect(started.status).toBe(200);
    // The chat's title arrives with its details, a moment after the card.
    await waitInPage("the incoming card", `return document.querySelector('[role="alertdialog"]')?.getAttribute("aria-label") === "Звонок: Борис";`);

    // A ringing call brings no call buttons into the header either.
    const ringing = (await suite.host.session.execute(`${headerButtons} return labels;`)) as string[];
    expect(ringing).toContain("Информация");
    expect(callButtons(ringing)).toEqual([]);

    await suite.host.session.execute(`document.querySelector('[role="alertdialog"] button[aria-label="Ответить"]').click();`);
    await waitInPage("the text", `return document.body.innerText.includes("Звонки не поддерживаются на этом устройстве");`);
    expect(await suite.host.session.execute(`return !!document.querySelector('[role="alertdialog"]');`)).toBe(false);
    // Nothing was asked of the server: the peer is still alone in the call.
    expect(suite.server.control.runningCall(chat.id)?.participants).toEqual([peer.id]);

    // Once the card is gone the running call shows as a banner, whose join says the same.
    await waitInPage("the banner", `return !!document.querySelector('section[aria-label="Борис"] [data-testid="ongoing-call"]');`);
    await suite.host.session.execute(`[...document.querySelectorAll('section[aria-label="Борис"] [data-testid="ongoing-call"] button')].find((b) => b.textContent === "Присоединиться").click();`);
    await new Promise((done) => setTimeout(done, 300));
    expect(suite.server.control.runningCall(chat.id)?.participants).toEqual([peer.id]);
    expect(suite.server.control.serverBugs()).toEqual([]);
  });
});
