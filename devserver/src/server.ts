import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { WS_PATH } from "@vexo/shared";
import { CallJournal } from "./admin/call-journal";
import { Control } from "./admin/control";
import { ADMIN_PREFIX, dispatchAdmin } from "./admin/http";
import { Switches } from "./admin/switches";
import { AnswerChecker } from "./answers";
import { AUTHORIZE_PATH, serveAuthorize } from "./auth/google";
import { stopCallTimers } from "./calls";
import { defaultAppConfig } from "./app-config";
import { Clock } from "./clock";
import type { Deps } from "./deps";
import { notFound } from "./errors";
import { dispatchApi, sendError } from "./http/dispatch";
import { Router } from "./http/router";
import { IdSource, seededBytes } from "./ids";
import { resolveOptions, type DevServerOptions } from "./options";
import { Hub } from "./realtime/hub";
import { ObjectStore, STORAGE_PREFIX } from "./files/object-store";
import { accountRoutes } from "./routes/account";
import { appRoutes } from "./routes/app";
import { attachmentRoutes } from "./routes/attachments";
import { authRoutes } from "./routes/auth";
import { callRoutes } from "./routes/calls";
import { chatRoutes } from "./routes/chats";
import { keyRoutes } from "./routes/keys";
import { meRoutes } from "./routes/me";
import { messageRoutes } from "./routes/messages";
import { unavailableRoutes } from "./routes/unavailable";
import { Store } from "./store";

export interface DevServer {
  /** Base URL of the REST API, e.g. http://127.0.0.1:3000 (paths begin with /v1/). */
  url: string;
  /** The socket's URL, e.g. ws://127.0.0.1:3000/v1/ws. */
  wsUrl: string;
  control: Control;
  /** The object storage of uploads, on the same address under /storage/. */
  files: ObjectStore;
  close(): Promise<void>;
}

function hostForUrl(host: string): string {
  return host.includes(":") ? `[${host}]` : host;
}

export async function startDevServer(options: DevServerOptions = {}): Promise<DevServer> {
  const resolved = resolveOptions(options);
  const clock = new Clock(resolved.now);
  const switches = new Switches();
  const checker = new AnswerChecker(resolved.testMode, resolved.log);
  const hub = new Hub(switches, checker);
  let baseUrl = "";
  const publicUrl = () => (resolved.publicUrl ?? baseUrl).replace(/\/+$/, "");
  const store = new Store(defaultAppConfig(""));
  const deps: Deps = { store, clock, ids: new IdSource(() => clock.now(), resolved.idSeed === undefined ? undefined : seededBytes(resolved.idSeed)), events: hub, options: resolved, publicUrl };
  hub.bind(deps);

  const router = new Router();
  for (const routes of [authRoutes, meRoutes, keyRoutes, chatRoutes, messageRoutes, appRoutes, callRoutes]) router.add(routes(deps));
  const files = await ObjectStore.open(() => clock.now(), switches);
  router.add(attachmentRoutes(deps, files));
  router.add(accountRoutes(deps));
  router.add(unavailableRoutes());
  const journal = new CallJournal();
  const control = new Control(deps, switches, hub, checker.bugs, files, journal);

  const onRequest = (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? "/", "http://devserver.invalid");
    if (url.pathname.startsWith("/v1/") && req.method !== "OPTIONS") {
      const call = { method: req.method ?? "GET", path: url.pathname, withToken: req.headers.authorization !== undefined };
      res.once("finish", () => journal.record({ ...call, status: res.statusCode }));
    }
    if (url.pathname === AUTHORIZE_PATH && req.method === "GET") {
      serveAuthorize(deps, url, res);
      return;
    }
    const served = url.pathname.startsWith(ADMIN_PREFIX)
      ? dispatchAdmin({ deps, checker, control }, req, res, url)
      : url.pathname.startsWith("/v1/")
        ? dispatchApi({ deps, router, switches, checker }, req, res, url)
        : url.pathname.startsWith(STORAGE_PREFIX)
          ? files.serve(req, res, url)
          : Promise.resolve(sendError({ deps, checker }, res, notFound(`nothing at ${url.pathname}`)));
    served.catch((error: unknown) => sendError({ deps, checker }, res, error));
  };

  const server = createServer(onRequest);
  server.on("upgrade", (req, socket, head) => {
    const path = new URL(req.url ?? "/", "http://devserver.invalid").pathname;
    if (path === WS_PATH) hub.upgrade(req, socket, head);
    else socket.destroy();
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(resolved.port, resolved.host, () => {
      server.off("error", reject);
      resolve();
    });
  }).catch(async (error: unknown) => {
    await files.close();
    throw error;
  });
  const { port } = server.address() as AddressInfo;
  let closing: Promise<void> | undefined;
  baseUrl = `http://${hostForUrl(resolved.host)}:${port}`;
  store.appConfig = defaultAppConfig(publicUrl());

  return {
    url: baseUrl,
    wsUrl: `ws://${hostForUrl(resolved.host)}:${port}${WS_PATH}`,
    control,
    files,
    close: () => {
      // A second close (a test that closed early, then its clean-up) waits for the first.
      closing ??= new Promise<void>((resolve, reject) => {
        hub.close();
        stopCallTimers(deps);
        server.close((error) => (error ? reject(error) : resolve()));
        server.closeAllConnections();
      }).finally(() => files.close());
      return closing;
    },
  };
}
