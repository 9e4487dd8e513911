// @vitest-environment node
import { QueryClient } from "@tanstack/react-query";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededAccount, startTestServer } from "../../../../devserver/src/testing/harness";
import { LocalDb } from "@/db";
import { initPlatform } from "@/platform";
import { useApp } from "@/stores/app";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { REFRESH_KEY } from "../session";
import { createServices, type Services } from "../services";
import { memoryBinding, memoryStore, testPlatform } from "../testing/test-platform";
import { loadAppConfig } from ".";

// The update flow on the page's real road: the configuration from the server's REST answer and
// from its `app.config` event, through the composition root's dispatcher.

const initialApp = useApp.getState();
const initialSession = useSession.getState();
let running: Services | undefined;
afterEach(() => {
  running?.realtime.stop();
  running = undefined;
  useApp.setState(initialApp, true);
  useSession.setState(initialSession, true);
  useRealtime.setState({ status: "idle" });
});

async function page(url: string, wsUrl: string, stored: Record<string, string> = {}) {
  const host = testPlatform(memoryStore(stored).store);
  await initPlatform(host.platform);
  running = createServices(host.platform, new QueryClient(), {
    apiUrl: url,
    wsUrl,
    db: new LocalDb(undefined, { indexedDB: new IDBFactory(), IDBKeyRange }),
    deviceId: () => "device-under-test",
    binding: memoryBinding(url),
    random: () => 0,
  });
  return { host, services: running };
}

describe("the configuration from the server", () => {
  it("is loaded without a token and kept when the server is gone", async () => {
    const server = await startTestServer();
    server.control.setAppConfig({ latestVersion: "0.4.0", releaseNotes: "Новое" });
    const { host } = await page(server.url, server.wsUrl);
    expect(await loadAppConfig()).toMatchObject({ latestVersion: "0.4.0", releaseNotes: "Новое" });
    const request = host.network.requests.at(-1);
    expect(request?.url).toBe(`${server.url}/v1/app/config`);
    expect(request?.headers?.Authorization).toBeUndefined();
    host.network.offline = true;
    expect(await loadAppConfig()).toMatchObject({ latestVersion: "0.4.0" });
  });

  it("arrives with the app.config event and demands the update at once", async () => {
    const server = await startTestServer();
    const { tokens } = seededAccount(server, "Анна", "anna_k");
    const { services } = await page(server.url, server.wsUrl, { [REFRESH_KEY]: tokens.refreshToken });
    await services.bootstrap();
    await vi.waitFor(() => expect(useRealtime.getState().status).toBe("online"), { timeout: 3000 });

    const announcement = { id: "maintenance", text: "Плановые работы", level: "info" as const, link: null };
    server.control.setAppConfig({ announcement, minVersion: "0.10.0", latestVersion: "0.10.0" });
    await vi.waitFor(() => expect(useApp.getState().config?.announcement).toEqual(announcement));
    // In the browser the forced check compares the fresh configuration and offers a reload.
    await vi.waitFor(() =>
      expect(useApp.getState().update).toEqual({ status: "available", version: "0.10.0", notes: null, action: "reload" }),
    );
  });
});
