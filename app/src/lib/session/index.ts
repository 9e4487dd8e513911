export {
  SessionManager,
  REFRESH_KEY,
  EARLY_REFRESH_MS,
  REFRESH_LOCK,
  type LockRunner,
  type SessionManagerOptions,
} from "./session-manager";
export { localServerBinding, SESSION_SERVER_KEY, type ServerBinding } from "./server-binding";
