import { createHmac, randomBytes } from "node:crypto";
import { CALL_RING_TIMEOUT_SEC, type Call, type CallJoinResponse, type CallKind, type CallSystemPayload } from "@vexo/shared";
import { announceMessage, requireMembership } from "./chats";
import type { Deps } from "./deps";
import { forbidden, HttpError, notFound } from "./errors";
import { storeSystemMessage } from "./message-store";
import type { CallRecord, ChatRecord } from "./store";

// Calls as the server keeps them: one running call per chat, its users by the sessions they
// joined from, the ring fan-out and the end of a call. No media server runs here, so the join
// answer's token is minted for a media server that is not there; who is in the call is learnt
// from the join and leave requests alone.

export const RING_TIMEOUT_MS = CALL_RING_TIMEOUT_SEC * 1000;
/** How long a join token is good for. */
const TOKEN_TTL_SEC = 6 * 3600;

const callsUnavailable = () => new HttpError(503, "calls_unavailable", "calls are not configured on this server");

/** Signs the join tokens of this server's life. */
const tokenSecret = randomBytes(32);

const base64url = (value: string | Buffer) => Buffer.from(value).toString("base64url");

/**
 * A media-server join token: an HS256 JWT whose participant identity is the user id, a dot and
 * the session, with the user id in its metadata and the display name as the participant's name.
 */
export function joinToken(deps: Deps, call: CallRecord, userId: string, sessionId: string): string {
  const user = deps.store.users.get(userId);
  const nowSec = Math.floor(deps.clock.now() / 1000);
  const header = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const claims = base64url(
    JSON.stringify({
      iss: "vexo-devserver",
      sub: `${userId}.${sessionId}`,
      name: user?.displayName ?? "",
      metadata: JSON.stringify({ userId }),
      video: { room: call.id, roomJoin: true, canPublish: true, canSubscribe: true },
      nbf: nowSec,
      exp: nowSec + TOKEN_TTL_SEC,
    }),
  );
  const signature = createHmac("sha256", tokenSecret).update(`${header}.${claims}`).digest("base64url");
  return `${header}.${claims}.${signature}`;
}

export function callView(call: CallRecord): Call {
  return {
    id: call.id,
    doriId: call.doriId,
    kind: call.kind,
    startedBy: call.startedBy,
    startedAt: call.startedAt,
    participants: [...call.sessions.keys()],
  };
}

function mediaUrl(deps: Deps): string {
  if (deps.options.mediaUrl) return deps.options.mediaUrl;
  return `${deps.publicUrl().replace(/^http/, "ws")}/media`;
}

function membersOf(deps: Deps, call: CallRecord): Iterable<string> {
  return deps.store.chats.get(call.doriId)?.members.keys() ?? [];
}

function announce(deps: Deps, call: CallRecord, type: "call.ring" | "call.updated"): void {
  deps.events.toUsers(membersOf(deps, call), { type, call: callView(call) });
}

/** Ends a call: every member hears of it, and the chat gets its record of the call. */
export function endCall(deps: Deps, call: CallRecord): void {
  if (deps.store.calls.get(call.doriId) !== call) return;
  deps.store.calls.delete(call.doriId);
  if (call.ringTimer) clearTimeout(call.ringTimer);
  call.ringTimer = null;
  const chat = deps.store.chats.get(call.doriId);
  if (!chat) return;
  deps.events.toUsers(chat.members.keys(), { type: "call.ended", doriId: call.doriId, callId: call.id });
  const payload: CallSystemPayload = {
    action: "call",
    kind: call.kind,
    durationSec: call.answeredAt === null ? 0 : Math.max(0, Math.round((deps.clock.now() - call.answeredAt) / 1000)),
    missed: call.answeredAt === null,
  };
  announceMessage(deps, chat, storeSystemMessage(deps, chat, call.startedBy, payload));
}

/** Ends every call that rang out unanswered by the server's clock. */
export function expireCalls(deps: Deps): void {
  const now = deps.clock.now();
  for (const call of [...deps.store.calls.values()]) {
    if (call.answeredAt === null && now - Date.parse(call.startedAt) >= RING_TIMEOUT_MS) endCall(deps, call);
  }
}

/** Stops the ring timers, so a closing server leaves nothing behind. */
export function stopCallTimers(deps: Deps): void {
  for (const call of deps.store.calls.values()) {
    if (call.ringTimer) clearTimeout(call.ringTimer);
    call.ringTimer = null;
  }
}

function requireCalls(deps: Deps): void {
  if (!deps.options.calls) throw callsUnavailable();
}

function callChat(deps: Deps, doriId: string, userId: string): ChatRecord {
  const { chat } = requireMembership(deps, doriId, userId);
  if (chat.type === "channel") throw forbidden("channels have no calls");
  return chat;
}

function runningCall(deps: Deps, doriId: string): CallRecord {
  const call = deps.store.calls.get(doriId);
  if (!call) throw notFound("no call in this chat");
  return call;
}

function enter(deps: Deps, call: CallRecord, userId: string, sessionId: string): CallJoinResponse {
  const before = call.sessions.size;
  const sessions = call.sessions.get(userId) ?? new Set<string>();
  sessions.add(sessionId);
  call.sessions.set(userId, sessions);
  if (userId !== call.startedBy && call.answeredAt === null) {
    call.answeredAt = deps.clock.now();
    if (call.ringTimer) clearTimeout(call.ringTimer);
    call.ringTimer = null;
  }
  if (call.sessions.size !== before) announce(deps, call, "call.updated");
  return { call: callView(call), url: mediaUrl(deps), token: joinToken(deps, call, userId, sessionId) };
}

export function callsState(deps: Deps, userId: string): { enabled: boolean; calls: Call[] } {
  if (!deps.options.calls) return { enabled: false, calls: [] };
  const calls = [...deps.store.calls.values()].filter((call) => deps.store.chats.get(call.doriId)?.members.has(userId));
  return { enabled: true, calls: calls.map(callView) };
}

/** Starts a call in the chat and rings its members; a call already running there is joined. */
export function startCall(deps: Deps, doriId: string, userId: string, sessionId: string, kind: CallKind): CallJoinResponse {
  requireCalls(deps);
  callChat(deps, doriId, userId);
  const running = deps.store.calls.get(doriId);
  if (running) return enter(deps, running, userId, sessionId);
  const call: CallRecord = {
    id: deps.ids.next(),
    doriId,
    kind,
    startedBy: userId,
    startedAt: deps.clock.iso(),
    sessions: new Map([[userId, new Set([sessionId])]]),
    answeredAt: null,
    ringTimer: null,
  };
  deps.store.calls.set(doriId, call);
  const timer = setTimeout(() => expireCalls(deps), RING_TIMEOUT_MS);
  timer.unref?.();
  call.ringTimer = timer;
  announce(deps, call, "call.ring");
  return { call: callView(call), url: mediaUrl(deps), token: joinToken(deps, call, userId, sessionId) };
}

export function joinCall(deps: Deps, doriId: string, userId: string, sessionId: string): CallJoinResponse {
  requireCalls(deps);
  callChat(deps, doriId, userId);
  return enter(deps, runningCall(deps, doriId), userId, sessionId);
}

/** Tells every member; in a direct chat the call is over once the other side declines. */
export function declineCall(deps: Deps, doriId: string, userId: string): void {
  requireCalls(deps);
  const chat = callChat(deps, doriId, userId);
  const call = runningCall(deps, doriId);
  deps.events.toUsers(chat.members.keys(), { type: "call.declined", doriId, callId: call.id, userId });
  if (chat.type === "direct" && !call.sessions.has(userId)) endCall(deps, call);
}

/**
 * Takes one session out of the call. The call ends when nobody is left in it, and a direct call
 * also when one of its two sides has gone after it was answered.
 */
export function leaveCall(deps: Deps, doriId: string, userId: string, sessionId: string): void {
  requireCalls(deps);
  const chat = callChat(deps, doriId, userId);
  const call = deps.store.calls.get(doriId);
  const sessions = call?.sessions.get(userId);
  if (!call || !sessions?.delete(sessionId)) return;
  if (sessions.size > 0) return;
  call.sessions.delete(userId);
  const over = call.sessions.size === 0 || (chat.type === "direct" && call.answeredAt !== null);
  if (over) endCall(deps, call);
  else announce(deps, call, "call.updated");
}
