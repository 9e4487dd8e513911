import { CLIENT_VERSION_HEADER } from "@vexo/shared/constants";
import type { AuthResult, Me, Message, ServerEvent } from "@vexo/shared/schemas";
import type { QueryClient } from "@tanstack/react-query";
import type { Platform } from "@/platform";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { ApiClient, createApi, type Api } from "../api";
import { API_URL, APP_VERSION, WS_URL } from "../config";
import { RealtimeClient, type RealtimeStatus } from "../realtime";
import { SessionManager, localServerBinding, type ServerBinding } from "../session";
import { isPassingFailure } from "./boot-failure";
import { idleE2ee, idleOutbox, type E2eeSeam, type OutboxSeam } from "./seams";

/** Where the account record sits in the query cache. */
export const ME_KEY = ["me"] as const;

export interface Services {
  platform: Platform;
  api: Api;
  session: SessionManager;
  realtime: RealtimeClient;
  outbox: OutboxSeam;
  e2ee: E2eeSeam;
  queryClient: QueryClient;
  bootstrap(): Promise<void>;
  completeSignIn(result: AuthResult): Promise<void>;
  signOut(): Promise<void>;
  editMessage(message: Message, text: string): Promise<Message>;
  markRead(doriId: string): void;
}

export interface ServicesOptions {
  apiUrl?: string;
  wsUrl?: string;
  outbox?: OutboxSeam;
  e2ee?: E2eeSeam;
  /** Receives every server event after the composition root's own handling. */
  onEvent?: (event: ServerEvent) => void;
  /** Schedules read marking of a chat. */
  markRead?: (doriId: string) => void;
  binding?: ServerBinding;
  now?: () => number;
  random?: () => number;
}

let current: Services | undefined;

export function services(): Services {
  if (!current) throw new Error("services are not initialised");
  return current;
}

export function createServices(
  platform: Platform,
  queryClient: QueryClient,
  options: ServicesOptions = {},
): Services {
  const apiUrl = options.apiUrl ?? API_URL;
  const client = new ApiClient(apiUrl, (request) => platform.http(request), {
    [CLIENT_VERSION_HEADER]: APP_VERSION,
  });
  const api = createApi(client);
  const e2ee = options.e2ee ?? idleE2ee();
  const outbox = options.outbox ?? idleOutbox();

  let started = false;
  let pushToken: string | null = null;
  let signingOut: Promise<void> | null = null;

  // Every path that ends a session comes here; one that arrives while another runs joins it, so a
  // revoked socket and a refused renewal at the same moment clear everything once.
  const signOutLocally = (reason: string | null): Promise<void> => {
    if (signingOut) return signingOut;
    const run = (async () => {
      started = false;
      realtime.stop();
      // Every step runs even when one fails: stopping half-way would leave the page showing a
      // signed-in screen with its socket already stopped. The first failure still reaches the caller.
      let failure: unknown;
      const step = async (work: () => unknown) => {
        try {
          await work();
        } catch (error) {
          failure ??= error;
        }
      };
      await step(() => session.clear());
      queryClient.clear();
      await step(() => outbox.clear());
      try {
        await e2ee.reset();
      } catch {
        // The device keys go with the next sign-in's reset at the latest.
      }
      useSession.getState().signOut(reason);
      if (failure !== undefined) throw failure;
    })();
    signingOut = run;
    const done = () => {
      if (signingOut === run) signingOut = null;
    };
    run.then(done, done);
    return run;
  };

  const binding = options.binding ?? localServerBinding();
  const session: SessionManager = new SessionManager({
    api,
    store: platform.secureStore,
    server: apiUrl,
    binding,
    onSignedOut: (reason) => void signOutLocally(reason).catch(() => {}),
    ...(options.now ? { now: options.now } : {}),
  });

  const onStatus = (status: RealtimeStatus) => {
    useRealtime.getState().setStatus(status);
    if (status === "online") void outbox.flush().catch(() => {});
  };

  const onEvent = (event: ServerEvent) => {
    if (event.type === "session.revoked") {
      void signOutLocally("session_revoked").catch(() => {});
      return;
    }
    options.onEvent?.(event);
  };

  const realtime: RealtimeClient = new RealtimeClient({
    url: options.wsUrl ?? WS_URL,
    platform,
    getToken: () => session.getAccessToken(),
    refreshToken: () => session.refresh(true),
    onEvent,
    onStatus,
    onAuthFailure: () => void signOutLocally("session_revoked").catch(() => {}),
    ...(options.random ? { random: options.random } : {}),
  });

  const registerPush = async () => {
    try {
      if (!(await platform.push.supported())) return;
      const config = await api.push.config();
      if (!config?.fcm) return;
      pushToken = await platform.push.register(config.fcm);
      if (pushToken !== null) await api.push.register(pushToken);
    } catch (error) {
      console.warn("push registration failed", error);
    }
  };

  const start = () => {
    if (started) return;
    started = true;
    realtime.start();
    void outbox.restore().catch(() => {});
    void registerPush();
  };

  const initE2ee = async () => {
    try {
      await e2ee.init();
    } catch (error) {
      console.warn("E2EE is unavailable on this device", error);
    }
  };

  const enter = (me: Me) => {
    queryClient.setQueryData(ME_KEY, me);
    useSession.getState().setMe(me);
  };

  const bootstrap = async () => {
    if (platform.dns.supported) {
      try {
        await platform.dns.setMode(useSettings.getState().dns);
      } catch {
        // The host keeps its previous mode.
      }
    }
    if (!(await session.hasSession())) {
      // A record of a server without its token means a session was ended by changing the
      // address; what it left on this device (queue, keys, plaintexts) goes too.
      if (binding.read() !== null && !session.belongsToServer()) {
        await signOutLocally(null);
        return;
      }
      useSession.getState().signOut(null);
      return;
    }
    if (!session.belongsToServer()) {
      // The token was issued by another server: it is never sent to this one.
      await signOutLocally(null);
      return;
    }
    try {
      const me = await api.me.get();
      if (!me) throw new Error("empty account answer");
      await initE2ee();
      enter(me);
      start();
    } catch (error) {
      if (isPassingFailure(error)) throw error;
      // A refused renewal has already signed out, with the server's reason; that stands.
      if (useSession.getState().status === "booting") await signOutLocally(null);
    }
  };

  const completeSignIn = async (result: AuthResult) => {
    await session.adopt(result.tokens);
    await initE2ee();
    enter(result.user);
    start();
  };

  const signOut = async () => {
    if (pushToken !== null) {
      try {
        await api.push.unregister(pushToken);
      } catch {
        // The server forgets a token of an ended session by itself.
      }
    }
    try {
      await api.auth.logout();
    } catch {
      // Signing out locally does not depend on the server hearing of it.
    }
    await signOutLocally(null);
  };

  const editMessage = async (message: Message, text: string): Promise<Message> => {
    if (message.kind === "encrypted") throw new Error("E2EE is unavailable on this device");
    const edited = await api.messages.edit(message.id, text);
    if (!edited) throw new Error("empty edit answer");
    return edited;
  };

  const built: Services = {
    platform,
    api,
    session,
    realtime,
    outbox,
    e2ee,
    queryClient,
    bootstrap,
    completeSignIn,
    signOut,
    editMessage,
    markRead: (doriId) => options.markRead?.(doriId),
  };
  current = built;
  return built;
}
