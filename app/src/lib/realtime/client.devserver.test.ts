// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import { connectWs } from "../testing/test-platform";
import { RealtimeClient } from "./client";
import type { RealtimeStatus } from "./status";

describe("RealtimeClient against the server", () => {
  it("renews a refused token after 4401 and comes online with the new one", async () => {
    const server = await startTestServer();
    const { token } = seededAccount(server, "Анна", "anna_k");
    const statuses: RealtimeStatus[] = [];
    const refreshToken = vi.fn(async () => token);
    const client = new RealtimeClient({
      url: server.wsUrl,
      platform: { connectSocket: (url, handlers) => connectWs(url, handlers) },
      getToken: async () => "a-token-the-server-never-issued",
      refreshToken,
      onEvent: () => {},
      onStatus: (status) => statuses.push(status),
      onAuthFailure: () => {},
      random: () => 0,
    });
    client.start();
    try {
      await vi.waitFor(() => expect(client.current).toBe("online"), { timeout: 3000 });
      expect(refreshToken).toHaveBeenCalledOnce();
      expect(statuses).toEqual(["connecting", "offline", "connecting", "online"]);
    } finally {
      client.stop();
    }
  });
});
