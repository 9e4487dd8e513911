import { REFRESH_TOKEN_TTL_SEC, type AuthResult, type AuthTokens, type DeviceInfo, type SessionInfo } from "@vexo/shared";
import type { Deps } from "../deps";
import { HttpError, notFound, unauthorized } from "../errors";
import { secretToken, tokenDigest } from "../ids";
import type { SessionRecord, UserRecord } from "../store";
import { meView, needsOnboarding } from "../users";

/** Who a request or a socket speaks for. */
export interface Account {
  user: UserRecord;
  session: SessionRecord;
}

const ACCESS_PREFIX = "vxa_";
const REFRESH_PREFIX = "vxr_";

const sessionRevoked = () => new HttpError(401, "session_revoked", "the session was ended");

export function openSession(
  deps: Deps,
  user: UserRecord,
  device: DeviceInfo,
  ip: string | null,
): { session: SessionRecord; tokens: AuthTokens } {
  const at = deps.clock.iso();
  const session: SessionRecord = {
    id: deps.ids.next(),
    userId: user.id,
    deviceId: device.deviceId,
    deviceName: device.deviceName,
    os: device.os,
    appVersion: device.appVersion,
    ip,
    createdAt: at,
    lastUsedAt: at,
    revoked: false,
    refreshDigest: "",
    refreshExpiresAt: 0,
  };
  deps.store.sessions.set(session.id, session);
  return { session, tokens: issueTokens(deps, session) };
}

/** The answer of a finished sign-in: a new session for the device. */
export function signedIn(deps: Deps, user: UserRecord, device: DeviceInfo, ip: string | null, isNewUser: boolean): AuthResult {
  const { tokens } = openSession(deps, user, device, ip);
  return { tokens, user: meView(user), isNewUser, needsOnboarding: needsOnboarding(user) };
}

/** A new access token and a new refresh token; the refresh token used before is spent. */
function issueTokens(deps: Deps, session: SessionRecord): AuthTokens {
  const now = deps.clock.now();
  const accessToken = secretToken(ACCESS_PREFIX);
  const refreshToken = secretToken(REFRESH_PREFIX);
  const accessExpiresAt = now + deps.options.accessTokenTtlSec * 1000;
  deps.store.access.set(tokenDigest(accessToken), { sessionId: session.id, expiresAt: accessExpiresAt });
  session.refreshDigest = tokenDigest(refreshToken);
  session.refreshExpiresAt = now + REFRESH_TOKEN_TTL_SEC * 1000;
  deps.store.refreshOwner.set(session.refreshDigest, session.id);
  return {
    accessToken,
    accessExpiresAt: deps.clock.iso(accessExpiresAt),
    refreshToken,
    refreshExpiresAt: deps.clock.iso(session.refreshExpiresAt),
  };
}

/** The account of a bearer access token; 401 `unauthorized` when unknown or expired. */
export function authenticate(deps: Deps, accessToken: string | undefined): Account {
  if (!accessToken) throw unauthorized("no access token");
  const record = deps.store.access.get(tokenDigest(accessToken));
  if (!record) throw unauthorized("unknown access token");
  const session = deps.store.sessions.get(record.sessionId);
  if (!session) throw unauthorized("unknown access token");
  if (session.revoked) throw sessionRevoked();
  if (deps.clock.now() >= record.expiresAt) throw unauthorized("access token expired");
  const user = deps.store.users.get(session.userId);
  if (!user || user.deleted) throw sessionRevoked();
  session.lastUsedAt = deps.clock.iso();
  return { user, session };
}

/**
 * The user an access or refresh token was issued to, expired, spent or revoked alike, without
 * touching its session: test switches recognise a user's traffic by it.
 */
export function tokenOwner(deps: Deps, token: string): string | undefined {
  const digest = tokenDigest(token);
  const sessionId = deps.store.access.get(digest)?.sessionId ?? deps.store.refreshOwner.get(digest);
  return sessionId === undefined ? undefined : deps.store.sessions.get(sessionId)?.userId;
}

/**
 * Rotates the session's tokens. A refresh token that was already spent means two holders of
 * it exist, so the whole session ends and every later use is refused.
 */
export function refreshSession(deps: Deps, refreshToken: string): AuthTokens {
  const digest = tokenDigest(refreshToken);
  const sessionId = deps.store.refreshOwner.get(digest);
  const session = sessionId === undefined ? undefined : deps.store.sessions.get(sessionId);
  if (!session) throw unauthorized("unknown refresh token");
  if (session.revoked) throw sessionRevoked();
  if (session.refreshDigest !== digest) {
    endSession(deps, session);
    throw new HttpError(401, "refresh_reused", "refresh token was already used; the session is ended");
  }
  if (deps.clock.now() >= session.refreshExpiresAt) throw unauthorized("refresh token expired");
  session.lastUsedAt = deps.clock.iso();
  return issueTokens(deps, session);
}

/** Ends a session: its tokens stop working and its sockets are told and closed. */
export function endSession(deps: Deps, session: SessionRecord): void {
  if (session.revoked) return;
  // The session's tokens stay known, so a later use is answered `session_revoked` rather
  // than looking like a token that never existed.
  session.revoked = true;
  deps.events.endSession(session.id);
}

export function liveSessions(deps: Deps, userId: string): SessionRecord[] {
  return [...deps.store.sessions.values()].filter((s) => s.userId === userId && !s.revoked);
}

export function requireOwnSession(deps: Deps, account: Account, id: string): SessionRecord {
  const session = deps.store.sessions.get(id);
  if (!session || session.userId !== account.user.id || session.revoked) throw notFound("no such session");
  return session;
}

export function sessionView(session: SessionRecord, currentId: string): SessionInfo {
  return {
    id: session.id,
    deviceName: session.deviceName,
    os: session.os,
    appVersion: session.appVersion,
    ip: session.ip,
    city: null,
    createdAt: session.createdAt,
    lastUsedAt: session.lastUsedAt,
    current: session.id === currentId,
  };
}
