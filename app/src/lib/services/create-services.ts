import { CLIENT_VERSION_HEADER } from "@vexo/shared/constants";
import type { AuthResult, Me } from "@vexo/shared/schemas";
import type { QueryClient } from "@tanstack/react-query";
import { keys } from "@/cache";
import { LocalDb } from "@/db";
import { createE2ee } from "@/e2ee";
import { createEventDispatcher } from "@/events";
import { Outbox } from "@/outbox";
import type { Platform } from "@/platform";
import { useOutbox } from "@/stores/outbox";
import { useRealtime } from "@/stores/realtime";
import { useSession } from "@/stores/session";
import { useSettings } from "@/stores/settings";
import { ApiClient, createApi } from "../api";
import { createPageCallEngine, installCallEngine } from "../calls";
import { API_URL, APP_VERSION, WS_URL } from "../config";
import { deviceId } from "../device";
import { RealtimeClient, type RealtimeStatus } from "../realtime";
import { SessionManager, localServerBinding, type ServerBinding } from "../session";
import { playTone } from "../tones";
import { applyAppConfig } from "../updates";
import { provideServices, type Services } from "./accessor";
import { isPassingFailure } from "./boot-failure";
import { createEditMessage } from "./edit-message";
import { createOnSent } from "./on-sent";
import { createPrepare } from "./prepare-body";
import { uiView, type ApplyAppConfig, type CallsSeam, type PlayTone, type ViewSeam } from "./seams";

export { services, type Services } from "./accessor";

/** Where the account record sits in the query cache. */
export const ME_KEY = keys.me;

export interface ServicesOptions {
  apiUrl?: string;
  wsUrl?: string;
  /** The local database; a fresh one under its default name when absent. */
  db?: LocalDb;
  /** The device id the encryption keys are registered under; the page's own when absent. */
  deviceId?: () => string;
  view?: ViewSeam;
  calls?: CallsSeam;
  applyAppConfig?: ApplyAppConfig;
  playTone?: PlayTone;
  binding?: ServerBinding;
  now?: () => number;
  random?: () => number;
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
  const db = options.db ?? new LocalDb();
  const e2ee = createE2ee({ api, store: platform.secureStore, db, deviceId: options.deviceId ?? deviceId });
  const view = options.view ?? uiView();
  const meId = () => useSession.getState().me?.id ?? null;
  const calls = options.calls ?? installCallEngine(createPageCallEngine({ api, platform, queryClient, meId }));

  let started = false;
  let pushToken: string | null = null;
  let signingOut: Promise<void> | null = null;
  /** The user's own sign-out, from its first step to its last. */
  let leaving: Promise<void> | null = null;

  // Every path that ends a session comes here. While the user's own sign-out runs, whatever it
  // sets off (the server closing the socket, refusing a renewal, announcing the session's end) is
  // its doing and no revocation: it joins that sign-out, which ends with no reason.
  const signOutLocally = (reason: string | null): Promise<void> => leaving ?? clearLocally(reason);

  // One that arrives while another runs joins it, so a revoked socket and a refused renewal at the
  // same moment clear everything once.
  const clearLocally = (reason: string | null): Promise<void> => {
    if (signingOut) return signingOut;
    const run = (async () => {
      started = false;
      void calls.resetCalls().catch(() => {});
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
      useOutbox.getState().load([]);
      view.reset();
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
    if (status !== "online") return;
    void outbox.flush().catch(() => {});
    void dispatcher.resync().catch(() => {});
    void calls.refreshCalls().catch(() => {});
  };

  const realtime: RealtimeClient = new RealtimeClient({
    url: options.wsUrl ?? WS_URL,
    platform,
    getToken: () => session.getAccessToken(),
    refreshToken: () => session.refresh(true),
    onEvent: (event) => dispatcher.handleEvent(event),
    onStatus,
    onAuthFailure: () => void signOutLocally("session_revoked").catch(() => {}),
    ...(options.random ? { random: options.random } : {}),
  });

  const outbox: Outbox = new Outbox({
    db,
    api,
    realtime,
    prepare: createPrepare({ queryClient, api, e2ee, meId }),
    onSent: createOnSent({ queryClient, e2ee, meId }),
  });

  const dispatcher = createEventDispatcher({
    queryClient,
    me: () => useSession.getState().me,
    e2ee,
    outbox,
    realtime,
    api,
    // The store's actions are fixed for its life; they read and write its current state.
    typing: useRealtime.getState(),
    ui: view,
    hasFocus: () => typeof document !== "undefined" && document.hasFocus(),
    settings: () => useSettings.getState(),
    playTone: options.playTone ?? ((tone) => void playTone(tone)),
    showNotification: (title, body) => platform.notifications.show(title, body),
    signOutLocally,
    applyAppConfig: options.applyAppConfig ?? applyAppConfig,
    handleCallEvent: (event) => calls.handleCallEvent(event),
    ...(options.now ? { now: options.now } : {}),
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

  const leave = async () => {
    if (pushToken !== null) {
      try {
        await api.push.unregister(pushToken);
      } catch {
        // The server forgets a token of an ended session by itself.
      }
    }
    // Nothing asks the server any more with the token the logout revokes: the socket stops, the
    // queries on their way are called off and the session hands out no token from here on.
    realtime.stop();
    const token = await session.end();
    await queryClient.cancelQueries();
    try {
      // Without a token the server could not tell which session to end.
      if (token !== null) await api.auth.logout(token);
    } catch {
      // Signing out locally does not depend on the server hearing of it.
    }
    try {
      await clearLocally(null);
    } finally {
      session.reopen();
    }
  };

  const signOut = (): Promise<void> => {
    if (leaving) return leaving;
    const run = leave();
    leaving = run;
    const done = () => {
      if (leaving === run) leaving = null;
    };
    run.then(done, done);
    return run;
  };

  const editMessage = createEditMessage({ queryClient, api, e2ee, meId });

  const built: Services = {
    platform,
    api,
    session,
    realtime,
    outbox,
    db,
    e2ee,
    queryClient,
    bootstrap,
    completeSignIn,
    signOut,
    editMessage,
    markRead: (doriId) => dispatcher.markRead(doriId),
  };
  provideServices(built);
  return built;
}
