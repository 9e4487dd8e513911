import type { IncomingMessage, ServerResponse } from "node:http";
import { appConfigSchema, doriTypeSchema, errorCodeSchema, serverEventSchema, type ServerEvent } from "@vexo/shared";
import { z } from "zod";
import type { AnswerChecker } from "../answers";
import type { Deps } from "../deps";
import { forbidden, HttpError, notFound } from "../errors";
import { parseJsonBody, readRawBody } from "../http/body";
import { sendError } from "../http/dispatch";
import { readBody } from "../http/validate";
import type { Control } from "./control";

export const ADMIN_PREFIX = "/__dev/";

const id = z.string().min(1);

const faultBody = z.union([
  z.object({ operation: z.string().min(1), count: z.number().int().min(1).default(1), drop: z.literal(true) }),
  z.object({
    operation: z.string().min(1),
    count: z.number().int().min(1).default(1),
    status: z.number().int().min(400).max(599),
    code: errorCodeSchema,
    message: z.string().default("switched to fail"),
  }),
]);

/** Each command: its body's rule and what it does with the control API. */
const COMMANDS: Record<string, { body: z.ZodTypeAny; run: (control: Control, body: never) => unknown }> = {
  "seed-user": {
    body: z.object({ phone: z.string(), displayName: z.string().optional(), username: z.string().optional(), bio: z.string().optional() }),
    run: (control, body: Parameters<Control["seedUser"]>[0]) => control.seedUser(body),
  },
  "seed-chat": {
    body: z.object({
      type: doriTypeSchema,
      ownerId: id,
      memberIds: z.array(id).optional(),
      adminIds: z.array(id).optional(),
      title: z.string().optional(),
      description: z.string().optional(),
      isE2ee: z.boolean().optional(),
      username: z.string().optional(),
    }),
    run: (control, body: Parameters<Control["seedChat"]>[0]) => control.seedChat(body),
  },
  "seed-message": {
    body: z.object({
      doriId: id,
      senderId: id,
      body: z.string().min(1),
      kind: z.enum(["text", "system"]).optional(),
      createdAt: z.string().datetime({ offset: true }).optional(),
      replyToId: id.optional(),
    }),
    run: (control, body: Parameters<Control["seedMessage"]>[0]) => control.seedMessage(body),
  },
  "sign-in": {
    body: z.object({ userId: id, deviceId: z.string().optional() }),
    run: (control, body: { userId: string; deviceId?: string }) =>
      control.signIn(body.userId, body.deviceId === undefined ? {} : { deviceId: body.deviceId }),
  },
  fail: {
    body: faultBody,
    run: (control, body: z.infer<typeof faultBody>) => {
      const fault = "drop" in body ? ({ kind: "drop" } as const) : { kind: "status" as const, status: body.status, code: body.code, message: body.message };
      control.failNext(body.operation, fault, body.count);
      return {};
    },
  },
  delay: {
    body: z.object({ operation: z.string().min(1), ms: z.number().min(0) }),
    run: (control, body: { operation: string; ms: number }) => {
      control.delay(body.operation, body.ms);
      return {};
    },
  },
  "clear-switches": {
    body: z.object({}).optional(),
    run: (control) => {
      control.clearSwitches();
      return {};
    },
  },
  "drop-sockets": {
    body: z.object({ userId: id.optional(), sessionId: id.optional() }).default({}),
    run: (control, body: { userId?: string; sessionId?: string }) => ({ dropped: control.dropSockets(body) }),
  },
  "cut-network": {
    body: z.object({ userId: id }),
    run: (control, body: { userId: string }) => ({ dropped: control.cutNetwork(body.userId) }),
  },
  "restore-network": {
    body: z.object({ userId: id }),
    run: (control, body: { userId: string }) => {
      control.restoreNetwork(body.userId);
      return {};
    },
  },
  push: {
    body: z.object({ userIds: z.array(id).min(1), event: serverEventSchema }),
    run: (control, body: { userIds: string[]; event: ServerEvent }) => {
      control.push(body.userIds, body.event);
      return {};
    },
  },
  "advance-clock": {
    body: z.object({ ms: z.number().min(0) }),
    run: (control, body: { ms: number }) => {
      control.advanceClock(body.ms);
      return {};
    },
  },
  "app-config": {
    body: appConfigSchema.partial(),
    run: (control, body: Parameters<Control["setAppConfig"]>[0]) => control.setAppConfig(body),
  },
  "pending-code": {
    body: z.object({ phone: z.string() }),
    run: (control, body: { phone: string }) => ({ code: control.pendingCode(body.phone) ?? null }),
  },
  "otp-delivery": {
    body: z.object({ sms: z.boolean().optional(), telegram: z.boolean().optional(), mode: z.enum(["console", "channel"]).optional() }),
    run: (control, body: Parameters<Control["setOtpDelivery"]>[0]) => control.setOtpDelivery(body),
  },
  "two-factor": {
    body: z.object({ userId: id, enabled: z.boolean().default(true) }),
    run: (control, body: { userId: string; enabled: boolean }) => ({ setup: control.setTwoFactor(body.userId, body.enabled) }),
  },
  "two-factor-code": {
    body: z.object({ userId: id }),
    run: (control, body: { userId: string }) => ({ code: control.twoFactorCode(body.userId) }),
  },
  "google-account": {
    body: z.object({ subject: z.string().min(1) }),
    run: (control, body: { subject: string }) => {
      control.setGoogleAccount(body.subject);
      return {};
    },
  },
  "link-google": {
    body: z.object({ userId: id, subject: z.string().min(1).optional() }),
    run: (control, body: { userId: string; subject?: string }) => control.linkGoogle(body.userId, body.subject),
  },
  "server-bugs": {
    body: z.object({}).optional(),
    run: (control) => ({ bugs: control.serverBugs() }),
  },
};

function isLoopback(address: string | undefined): boolean {
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}

/**
 * The test switches over HTTP, for suites that run the server as a process. Only callers on
 * this machine get in, only with a JSON body (so a web page cannot post here without a
 * preflight), and these answers carry no cross-origin grant, so no web page can use them.
 */
export async function dispatchAdmin(
  parts: { deps: Deps; checker: AnswerChecker; control: Control },
  req: IncomingMessage,
  res: ServerResponse,
  url: URL,
): Promise<void> {
  try {
    if (!isLoopback(req.socket.remoteAddress)) throw forbidden("the admin endpoint answers this machine only");
    const command = COMMANDS[url.pathname.slice(ADMIN_PREFIX.length)];
    if (!command) throw notFound(`no admin command at ${url.pathname}`);
    if (req.method !== "POST") throw new HttpError(405, "bad_request", "admin commands are POSTed");
    if (!/^application\/json\b/i.test(req.headers["content-type"] ?? "")) {
      throw new HttpError(415, "bad_request", "admin commands take a JSON body");
    }
    const body = readBody(command.body, parseJsonBody(await readRawBody(req)));
    let result: unknown;
    try {
      result = command.run(parts.control, body as never);
    } catch (error) {
      if (error instanceof z.ZodError) throw new HttpError(400, "validation_failed", error.message);
      throw error;
    }
    const text = JSON.stringify(result);
    res.writeHead(200, { "Content-Type": "application/json; charset=utf-8" }).end(text);
  } catch (error) {
    sendError(parts, res, error);
  }
}
