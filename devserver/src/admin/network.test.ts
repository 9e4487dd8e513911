import { describe, expect, it } from "vitest";
import { call, seededAccount, startTestServer, TestSocket } from "../testing/harness";

const clientMsgId = "0b7e3c1a-5d2f-4a8e-9c6b-1f2e3d4c5b6a";

describe("a user's network switched off", () => {
  it("drops their sockets and cuts their calls and sign-ins until it is back, and nobody else's", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const boris = seededAccount(server, "Борис");
    const chat = server.control.seedChat({ type: "group", title: "Команда", ownerId: anna.me.id, memberIds: [boris.me.id] });
    const annaSocket = await TestSocket.signedIn(server.wsUrl, anna.token);
    const borisSocket = await TestSocket.signedIn(server.wsUrl, boris.token);
    await annaSocket.next("presence");

    expect(server.control.cutNetwork(anna.me.id)).toBe(1);
    expect((await annaSocket.closed).code).toBe(1006);
    expect(await borisSocket.next("presence")).toMatchObject({ userId: anna.me.id, online: false });

    // No answer at all, whichever token the call carries.
    await expect(call(server, "GET", "/v1/me", { token: anna.token })).rejects.toThrow();
    await expect(call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: anna.tokens.refreshToken } })).rejects.toThrow();
    // A new socket opens, but its sign-in dies with the link and nothing reaches it.
    const retry = await TestSocket.open(server.wsUrl);
    retry.send({ type: "auth", accessToken: anna.token });
    expect((await retry.closed).code).toBe(1006);
    expect(retry.pending()).toEqual([]);
    expect(server.control.stoppedCalls(anna.me.id)).toEqual(["me.get", "auth.refresh", "ws:auth"]);

    // Boris goes on as before; what he writes meanwhile waits for Anna on the server.
    expect((await call(server, "GET", "/v1/me", { token: boris.token })).status).toBe(200);
    borisSocket.send({ type: "message.send", doriId: chat.id, message: { clientMsgId, body: "пока тебя нет" } });
    const sent = await borisSocket.next("ack");

    expect(server.control.stoppedCalls(boris.me.id)).toEqual([]);

    server.control.restoreNetwork(anna.me.id);
    expect(server.control.stoppedCalls(anna.me.id)).toEqual([]);
    const back = await TestSocket.signedIn(server.wsUrl, anna.token);
    expect(await borisSocket.next("presence")).toMatchObject({ userId: anna.me.id, online: true });
    const history = await call(server, "GET", `/v1/chats/${chat.id}/messages`, { token: anna.token });
    expect(history.status).toBe(200);
    expect(history.body.items.map((m: { id: string }) => m.id)).toContain(sent.message.id);
    // The refresh cut off before never reached the server: its token is still unspent.
    expect((await call(server, "POST", "/v1/auth/refresh", { body: { refreshToken: anna.tokens.refreshToken } })).status).toBe(200);
    back.close();
  });

  it("is switched over the admin endpoint, for a known user only", async () => {
    const server = await startTestServer();
    const anna = seededAccount(server, "Анна");
    const post = async (command: string, body: unknown) => {
      const response = await fetch(`${server.url}/__dev/${command}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
      return { status: response.status, body: (await response.json()) as unknown };
    };
    const socket = await TestSocket.signedIn(server.wsUrl, anna.token);

    expect(await post("cut-network", { userId: anna.me.id })).toEqual({ status: 200, body: { dropped: 1 } });
    await socket.closed;
    await expect(call(server, "GET", "/v1/me", { token: anna.token })).rejects.toThrow();
    expect(await post("restore-network", { userId: anna.me.id })).toEqual({ status: 200, body: {} });
    expect((await call(server, "GET", "/v1/me", { token: anna.token })).status).toBe(200);

    const refusals: [string, unknown, number][] = [
      ["cut-network", {}, 400],
      ["restore-network", { userId: "" }, 400],
      ["cut-network", { userId: "01900000-0000-7000-8000-0000000000d1" }, 404],
      ["restore-network", { userId: "01900000-0000-7000-8000-0000000000d1" }, 404],
    ];
    for (const [command, body, status] of refusals) {
      expect([command, body, (await post(command, body)).status]).toEqual([command, body, status]);
    }
  });
});
