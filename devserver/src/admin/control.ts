import {
  appConfigSchema,
  deviceInfoSchema,
  phoneE164Schema,
  type AppConfig,
  type AuthTokens,
  type Call,
  type DeviceInfoInput,
  type DoriType,
  type Me,
  type MemberRole,
  type ServerEvent,
} from "@vexo/shared";
import { openSession } from "../auth/sessions";
import { callView, expireCalls } from "../calls";
import { totpCode } from "../auth/totp";
import { disableTwoFactor, enableTwoFactor, type TwoFactorSetup } from "../auth/two-factor";
import { announceMessage, insertChat, requireChat } from "../chats";
import type { Deps } from "../deps";
import { notFound, validationFailed } from "../errors";
import type { ObjectStore, Transfer } from "../files/object-store";
import { storeMessage } from "../message-store";
import type { Hub, SocketFilter } from "../realtime/hub";
import type { MessageRecord, OtpDelivery } from "../store";
import { createUser, meView, requireUser } from "../users";
import type { AnsweredCall, CallJournal } from "./call-journal";
import type { Fault, Switches } from "./switches";

export interface SeedUser {
  phone: string;
  displayName?: string;
  username?: string;
  bio?: string;
}

export interface SeedChat {
  type: DoriType;
  /** The owner of a group or channel; for a direct chat, one of its two members. */
  ownerId: string;
  memberIds?: string[];
  adminIds?: string[];
  title?: string;
  description?: string;
  /** Defaults: direct chats encrypted, groups and channels not. */
  isE2ee?: boolean;
  /** A channel's link name; makes it public. */
  username?: string;
}

export interface SeedMessage {
  doriId: string;
  senderId: string;
  /** A text; for a system message, its JSON payload. */
  body: string;
  kind?: "text" | "system";
  /** A time in the past for a history read back as if written then; ids still grow in the order seeded. */
  createdAt?: string;
  replyToId?: string;
}

export interface SignedIn {
  tokens: AuthTokens;
  sessionId: string;
}

/** What tests change on a running server: its data, its faults, its clock and its sockets. */
export class Control {
  constructor(
    private readonly deps: Deps,
    private readonly switches: Switches,
    private readonly hub: Hub,
    private readonly bugs: readonly string[],
    private readonly files: ObjectStore,
    private readonly journal: CallJournal,
  ) {}

  seedUser(input: SeedUser): Me {
    const phone = phoneE164Schema.safeParse(input.phone);
    if (!phone.success) throw validationFailed(`not a phone number in international form: ${input.phone}`);
    return meView(createUser(this.deps, { ...input, phone: phone.data, displayName: input.displayName ?? "" }));
  }

  seedChat(input: SeedChat): { id: string } {
    const others = [...new Set(input.memberIds ?? [])].filter((id) => id !== input.ownerId);
    for (const id of [input.ownerId, ...others]) requireUser(this.deps, id);
    if (input.type === "direct" && others.length !== 1) throw validationFailed("a direct chat has exactly two members");
    const admins = new Set(input.adminIds ?? []);
    const roleOf = (id: string): MemberRole => (input.type === "direct" ? "member" : admins.has(id) ? "admin" : "member");
    const chat = insertChat(
      this.deps,
      {
        type: input.type,
        title: input.title ?? "",
        description: input.description ?? null,
        isE2ee: input.isE2ee ?? input.type === "direct",
        username: input.username ?? null,
        isPublic: input.username !== undefined,
      },
      [[input.ownerId, input.type === "direct" ? "member" : "owner"], ...others.map((id): [string, MemberRole] => [id, roleOf(id)])],
    );
    return { id: chat.id };
  }

  /** A plain text message (or a system one), announced to the members like any other. */
  seedMessage(input: SeedMessage): { id: string } {
    const chat = requireChat(this.deps, input.doriId);
    if (!chat.members.has(input.senderId)) throw notFound("the sender is not a member of the chat");
    if (input.replyToId !== undefined && this.deps.store.messages.get(input.replyToId)?.doriId !== chat.id) {
      throw notFound("the replied message is not in this chat");
    }
    const createdAt = input.createdAt === undefined ? undefined : this.deps.clock.iso(Date.parse(input.createdAt));
    const message = storeMessage(this.deps, chat, {
      senderId: input.senderId,
      kind: input.kind ?? "text",
      body: input.body,
      ...(input.replyToId !== undefined ? { replyToId: input.replyToId } : {}),
      ...(createdAt !== undefined ? { createdAt } : {}),
    });
    announceMessage(this.deps, chat, message);
    return { id: message.id };
  }

  /** Many plain messages at once, told to nobody: a long history for a chat nobody has open yet. */
  seedHistory(doriId: string, senderIds: readonly string[], count: number, text = (i: number) => `Сообщение ${i + 1}`): string[] {
    const chat = requireChat(this.deps, doriId);
    for (const id of senderIds) if (!chat.members.has(id)) throw notFound("a sender is not a member of the chat");
    const ids: string[] = [];
    for (let i = 0; i < count; i++) {
      ids.push(storeMessage(this.deps, chat, { senderId: senderIds[i % senderIds.length]!, kind: "text", body: text(i) }).id);
    }
    return ids;
  }

  /** A session as a finished sign-in would open it, without the code round trip. */
  signIn(userId: string, device: Partial<DeviceInfoInput> = {}): SignedIn {
    const user = requireUser(this.deps, userId);
    const info = deviceInfoSchema.parse({ deviceId: `seeded-${userId}`, ...device });
    const { session, tokens } = openSession(this.deps, user, info, "127.0.0.1");
    return { tokens, sessionId: session.id };
  }

  failNext(operation: string, fault: Fault, count = 1): void {
    this.switches.failNext(operation, fault, count);
  }

  delay(operation: string, ms: number): void {
    this.switches.setDelay(operation, ms);
  }

  clearSwitches(): void {
    this.switches.clear();
  }

  dropSockets(filter: SocketFilter = {}): number {
    return this.hub.drop(filter);
  }

  /**
   * Takes the user's network down until `restoreNetwork`: their sockets drop at once, and until
   * then their REST calls (by access or refresh token) and socket sign-ins are cut without an
   * answer. Object storage, reached by presigned addresses, is left alone. Answers how many
   * sockets dropped.
   */
  cutNetwork(userId: string): number {
    requireUser(this.deps, userId);
    this.switches.setNetwork(userId, false);
    return this.hub.drop({ userId });
  }

  restoreNetwork(userId: string): void {
    requireUser(this.deps, userId);
    this.switches.setNetwork(userId, true);
  }

  /** What the cut stopped of the user's traffic so far, oldest first: operation names, `ws:auth` for socket sign-ins. */
  stoppedCalls(userId: string): string[] {
    return this.switches.stopped(userId);
  }

  /** The REST calls answered so far (the latest 2000), in the order the answers went out. */
  answeredCalls(): AnsweredCall[] {
    return this.journal.all();
  }

  push(userIds: string[], event: ServerEvent): void {
    this.hub.push(userIds, event);
  }

  /** Moves the server's clock on; calls that rang out meanwhile end. */
  advanceClock(ms: number): void {
    this.deps.clock.advance(ms);
    expireCalls(this.deps);
  }

  /** Whether the server offers calls from now on. */
  setCallsEnabled(on: boolean): void {
    this.deps.options.calls = on;
  }

  /** The call running in a chat, as the page would read it, or null. */
  runningCall(doriId: string): Call | null {
    const call = this.deps.store.calls.get(doriId);
    return call ? callView(call) : null;
  }

  /** Merges into the served configuration and tells every connected page. */
  setAppConfig(change: Partial<AppConfig>): AppConfig {
    const config = appConfigSchema.parse({ ...this.deps.store.appConfig, ...change });
    this.deps.store.appConfig = config;
    this.hub.broadcast({ type: "app.config", config });
    return config;
  }

  /** The code of the pending sign-in of a number, as the log shows it. */
  pendingCode(phone: string): string | undefined {
    for (const record of this.deps.store.otp.values()) if (record.phone === phone) return record.code;
    return undefined;
  }

  /** The channels the server offers for codes, and whether it answers `console` or the channel. */
  setOtpDelivery(change: Partial<OtpDelivery>): OtpDelivery {
    this.deps.store.otpDelivery = { ...this.deps.store.otpDelivery, ...change };
    return { ...this.deps.store.otpDelivery };
  }

  /** Turns two-step verification on (with a new secret and backup codes) or off for an account. */
  setTwoFactor(userId: string, enabled: boolean): TwoFactorSetup | null {
    const user = requireUser(this.deps, userId);
    if (!enabled) {
      disableTwoFactor(user);
      return null;
    }
    return enableTwoFactor(user);
  }

  /** The authenticator code an account's app would show now, by the server's clock. */
  twoFactorCode(userId: string): string {
    const secrets = requireUser(this.deps, userId).twoFactor;
    if (!secrets) throw validationFailed("the account has no two-step verification");
    return totpCode(secrets.secret, this.deps.clock.now());
  }

  /** The Google account the server's stand-in consent page signs in as from now on. */
  setGoogleAccount(subject: string): void {
    this.deps.store.googleSubject = subject;
  }

  /** Links a Google account (the current one unless named) to an account, as linking would. */
  linkGoogle(userId: string, subject = this.deps.store.googleSubject): Me {
    const user = requireUser(this.deps, userId);
    for (const other of this.deps.store.users.values()) if (other.googleSubject === subject) other.googleSubject = null;
    user.googleSubject = subject;
    return meView(user);
  }

  /** Copies of a chat's messages exactly as stored, for tests that check what the server kept. */
  storedMessages(doriId: string): MessageRecord[] {
    return structuredClone(requireChat(this.deps, doriId).messages);
  }

  /** The bytes the object store holds for an attachment, exactly as they were uploaded. */
  attachmentBytes(attachmentId: string): Promise<Buffer> {
    const record = this.deps.store.attachments.get(attachmentId);
    if (!record) throw notFound("no such attachment");
    return this.files.read(record.objectKey);
  }

  /** Every request the object store answered, oldest first. */
  storageTransfers(): Transfer[] {
    return [...this.files.transfers];
  }

  /** Answers and frames this server built that broke their schemas; empty when all is well. */
  serverBugs(): readonly string[] {
    return [...this.bugs];
  }
}
