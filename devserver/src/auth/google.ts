import { createHash } from "node:crypto";
import type { ServerResponse } from "node:http";
import type { GoogleExchangeBody, GoogleExchangeResponse, GoogleStartBody } from "@vexo/shared";
import type { Deps } from "../deps";
import { conflict, HttpError, unauthorized, validationFailed } from "../errors";
import { secretToken, tokenDigest } from "../ids";
import type { GoogleFlowRecord, UserRecord } from "../store";
import { meView, requireUser } from "../users";
import { signedIn, type Account } from "./sessions";
import { openChallenge } from "./two-factor";

// This server plays Google too: `start` hands out the address of its own consent page, which
// signs in as the configured Google account at once and sends the browser back with a ticket;
// `exchange` turns the ticket and the PKCE verifier into the outcome.

export const AUTHORIZE_PATH = "/oauth/google/authorize";
const FLOW_TTL_SEC = 600;
const TICKET_TTL_SEC = 120;

const oauthFailed = (message: string) => new HttpError(400, "oauth_failed", message);

function loopbackOrigin(text: string): boolean {
  const url = new URL(text);
  return url.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
}

/** Where the browser goes back to: the deep link for the desktop, the page's own address on the web. */
function callbackUrl(flow: GoogleFlowRecord, ticket: string): string {
  if (flow.platform !== "web") return `zurodere://auth?ticket=${encodeURIComponent(ticket)}`;
  const url = new URL("auth/callback", flow.webOrigin!);
  url.searchParams.set("ticket", ticket);
  return url.href;
}

export function startGoogle(deps: Deps, body: GoogleStartBody, account: Account | null): { authUrl: string } {
  if (body.mode === "link" && !account) throw unauthorized("linking needs the signed-in account's token");
  let webOrigin: string | null = null;
  if (body.platform === "web") {
    // Only pages this machine serves may receive tickets: a ticket sent to any other origin
    // would let whoever runs it finish someone else's sign-in.
    if (body.webOrigin === undefined || !loopbackOrigin(body.webOrigin)) {
      throw validationFailed("webOrigin must be a page served from this machine");
    }
    webOrigin = body.webOrigin.endsWith("/") ? body.webOrigin : `${body.webOrigin}/`;
  }
  const flow: GoogleFlowRecord = {
    state: secretToken("vxs_"),
    codeChallenge: body.codeChallenge,
    mode: body.mode,
    platform: body.platform,
    webOrigin,
    linkUserId: body.mode === "link" ? account!.user.id : null,
    expiresAt: deps.clock.now() + FLOW_TTL_SEC * 1000,
  };
  deps.store.googleFlows.set(flow.state, flow);
  const url = new URL(AUTHORIZE_PATH, `${deps.publicUrl()}/`);
  url.searchParams.set("state", flow.state);
  return { authUrl: url.href };
}

/** The consent page's work: the address to send the browser to, or null for an unknown or old flow. */
export function authorizeGoogle(deps: Deps, state: string): string | null {
  const flow = deps.store.googleFlows.get(state);
  deps.store.googleFlows.delete(state);
  if (!flow || deps.clock.now() >= flow.expiresAt) return null;
  const ticket = secretToken("vxg_");
  deps.store.googleTickets.set(tokenDigest(ticket), {
    flow,
    subject: deps.store.googleSubject,
    expiresAt: deps.clock.now() + TICKET_TTL_SEC * 1000,
  });
  return callbackUrl(flow, ticket);
}

function s256(verifier: string): string {
  return createHash("sha256").update(verifier, "utf8").digest("base64url");
}

function linkedUser(deps: Deps, subject: string): UserRecord | undefined {
  for (const user of deps.store.users.values()) if (!user.deleted && user.googleSubject === subject) return user;
  return undefined;
}

export function exchangeGoogle(deps: Deps, body: GoogleExchangeBody, ip: string | null): GoogleExchangeResponse {
  const digest = tokenDigest(body.ticket);
  const ticket = deps.store.googleTickets.get(digest);
  deps.store.googleTickets.delete(digest);
  if (!ticket || deps.clock.now() >= ticket.expiresAt) throw oauthFailed("unknown or expired ticket");
  if (s256(body.codeVerifier) !== ticket.flow.codeChallenge) throw oauthFailed("the code verifier does not match the challenge");

  if (ticket.flow.mode === "link") {
    const user = requireUser(deps, ticket.flow.linkUserId!);
    const holder = linkedUser(deps, ticket.subject);
    if (holder && holder.id !== user.id) throw conflict("this Google account is linked to another account");
    user.googleSubject = ticket.subject;
    return { kind: "linked", user: meView(user) };
  }

  const user = linkedUser(deps, ticket.subject);
  if (!user) throw new HttpError(404, "oauth_not_linked", "no account is linked to this Google account");
  if (user.twoFactor) return { kind: "two_factor", challenge: openChallenge(deps, user) };
  if (!body.device) throw validationFailed("device is required to sign in");
  return { kind: "login", auth: signedIn(deps, user, body.device, ip, false) };
}

/** The consent page: straight back to the page with a ticket, or a short refusal. */
export function serveAuthorize(deps: Deps, url: URL, res: ServerResponse): void {
  const target = authorizeGoogle(deps, url.searchParams.get("state") ?? "");
  if (target === null) {
    res.writeHead(400, { "Content-Type": "text/html; charset=utf-8" }).end("<!doctype html><title>Google</title><p>This sign-in is over. Start again from the app.</p>");
    return;
  }
  res.writeHead(302, { Location: target, "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
  res.end(`<!doctype html><title>Google</title><p><a href="${target.replace(/"/g, "&quot;")}">Back to vexo chat</a></p>`);
}
