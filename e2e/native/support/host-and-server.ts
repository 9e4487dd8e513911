// One development server and one desktop host for a whole suite file: started before its first
// case, with the page's bridge up, and stopped after its last.
import { afterAll, beforeAll, expect } from "vitest";
import { type DevServer, startDevServer } from "../../../devserver/src/server";
import { type RunningHost, launchHost, waitForBridge } from "./host";

export interface HostAndServer {
  readonly server: DevServer;
  readonly host: RunningHost;
}

export interface HostAndServerOptions {
  /** After the last case, the server must have met no fault of its own. */
  serverBugsChecked?: boolean;
}

export function useHostAndServer(options: HostAndServerOptions = {}): HostAndServer {
  let server: DevServer | undefined;
  let host: RunningHost | undefined;
  beforeAll(async () => {
    server = await startDevServer({ port: 0, testMode: true });
    host = await launchHost();
    await waitForBridge(host.session);
  });
  afterAll(async () => {
    await host?.stop();
    if (options.serverBugsChecked) expect(server?.control.serverBugs() ?? []).toEqual([]);
    await server?.close();
  });
  const started = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`the ${what} is used before the suite started it`);
    return value;
  };
  return {
    get server() {
      return started(server, "development server");
    },
    get host() {
      return started(host, "host");
    },
  };
}
