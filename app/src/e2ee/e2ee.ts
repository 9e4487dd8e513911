import type { DeviceKey, Envelope, Message } from "@vexo/shared";
import { RecentMap } from "../lib/recent-map";
import { SECURE_KEYS } from "../lib/secure-keys";
import type { SecureStore } from "../platform/types";
import {
  deserializeSecret,
  envelopeAd,
  generateKeyPair,
  isPublicKeyText,
  openWith,
  sealWith,
  serializeSecret,
  sessionKeys,
  systemRandom,
  type KeyPair,
  type RandomSource,
} from "./crypto";
import { E2eeUnavailableError, NO_PEER_TEXT, NOT_READY_TEXT } from "./errors";
import { decodePayload, encodePayload, type E2eePayload, type OutboxFile } from "./payload";
import { deriveLocalKey, SealedDecryptedStore, type DecryptedTable } from "./local-store";
import { safetyNumber } from "./safety-number";
import { cryptoReady } from "./sodium";

export const DEVICES_TTL_MS = 30_000;
/** Opened payloads kept in memory: many times what the drawn part of a chat holds. */
export const OPENED_KEPT = 1_000;
/** Messages that did not open, kept to answer `canRead`. */
export const UNREADABLE_KEPT = 10_000;
/** Session keys kept, one per device this one has sealed to or opened from lately. */
export const SESSIONS_KEPT = 256;

/**
 * The two key endpoints E2ee needs; the REST client's `keys` group fits. That client answers
 * nothing for an empty body, which here is a failure like any other.
 */
export interface E2eeKeysApi {
  keys: {
    register(deviceId: string, publicKey: string): Promise<DeviceKey | undefined>;
    forDori(doriId: string): Promise<{ devices: DeviceKey[] } | undefined>;
  };
}

export const EMPTY_REGISTRATION_TEXT = "the server answered the key registration with nothing";
export const EMPTY_DEVICE_LIST_TEXT = "the server answered the device-key list with nothing";

export interface E2eeDeps {
  api: E2eeKeysApi;
  store: SecureStore;
  decrypted: DecryptedTable;
  deviceId: () => string | Promise<string>;
  random?: RandomSource;
  now?: () => number;
}

export interface LocalMatch {
  id: string;
  doriId: string;
  body: string;
  createdAt: string;
}

interface Identity {
  pair: KeyPair;
  keyId: string;
  localKey: Uint8Array;
}

const cacheKey = (message: Message) => `${message.id}:${message.editedAt ?? ""}`;

export class E2ee {
  private identity: Identity | null = null;
  private readonly devices = new Map<string, { list: DeviceKey[]; at: number }>();
  /** Device-list requests still under way, by chat. */
  private readonly asking = new Map<string, Promise<DeviceKey[]>>();
  /**
   * Payloads opened lately, so a page loaded again does not open its messages again. Bounded: a
   * busy chat opens messages without end, and each one kept here also kept the engine's heap
   * blocks it was allocated among. One dropped is opened again from its envelope when asked.
   */
  private readonly plaintexts = new RecentMap<string, E2eePayload>(OPENED_KEPT);
  /**
   * Messages that did not open. Kept far longer than the payloads: `canRead` has only this to
   * answer from for a message already in the caches, and a failure is one short key.
   */
  private readonly unreadable = new RecentMap<string, true>(UNREADABLE_KEPT);
  private readonly files = new Map<string, OutboxFile>();
  /**
   * The session keys with each device, by this device's public key and its. Deriving them is a
   * key exchange, the dearest step of sealing or opening; every message to or from the same
   * device would repeat it for the same answer. Both keys name an entry, so a seal still under
   * way when the pair is replaced cannot leave its keys to the new pair.
   */
  private readonly sessions = new RecentMap<string, { tx: Uint8Array; rx: Uint8Array }>(SESSIONS_KEPT);
  private readonly local: SealedDecryptedStore;
  private readonly random: RandomSource;
  private readonly now: () => number;

  constructor(private readonly deps: E2eeDeps) {
    this.random = deps.random ?? systemRandom;
    this.now = deps.now ?? Date.now;
    this.local = new SealedDecryptedStore(deps.decrypted, this.random);
  }

  get keyId(): string | null {
    return this.identity?.keyId ?? null;
  }

  async init(): Promise<void> {
    await cryptoReady();
    const { store } = this.deps;
    const storedSecret = await store.get(SECURE_KEYS.e2eeSecretKey);
    const storedPublic = await store.get(SECURE_KEYS.e2eePublicKey);
    let pair: KeyPair;
    if (storedSecret === null || storedPublic === null) {
      pair = generateKeyPair();
      await store.set(SECURE_KEYS.e2eeSecretKey, serializeSecret(pair.secretKey));
      await store.set(SECURE_KEYS.e2eePublicKey, pair.publicKey);
    } else {
      pair = { publicKey: storedPublic, secretKey: deserializeSecret(storedSecret) };
    }
    const registered = await this.deps.api.keys.register(await this.deps.deviceId(), pair.publicKey);
    if (!registered) throw new Error(EMPTY_REGISTRATION_TEXT);
    this.sessions.clear();
    this.identity = { pair, keyId: registered.id, localKey: deriveLocalKey(pair.secretKey) };
  }

  async reset(): Promise<void> {
    this.identity = null;
    this.devices.clear();
    this.asking.clear();
    this.plaintexts.clear();
    this.unreadable.clear();
    this.files.clear();
    this.sessions.clear();
    await this.deps.store.delete(SECURE_KEYS.e2eeSecretKey);
    await this.deps.store.delete(SECURE_KEYS.e2eePublicKey);
    await this.local.clear();
  }

  async seal(doriId: string, clientMsgId: string, meId: string, payload: E2eePayload): Promise<Envelope[]> {
    const me = this.identity;
    if (!me) throw new E2eeUnavailableError(NOT_READY_TEXT);
    // A peer's broken or low-order key must not stop the chat: that device is skipped.
    const devices = (await this.doriDevices(doriId, true)).filter(
      (device) => !device.revoked && isPublicKeyText(device.publicKey),
    );
    if (!devices.some((device) => device.userId !== meId)) throw new E2eeUnavailableError(NO_PEER_TEXT);
    if (!devices.some((device) => device.id === me.keyId)) {
      devices.push({ id: me.keyId, userId: meId, deviceId: "", createdAt: "", publicKey: me.pair.publicKey, revoked: false });
    }
    const plaintext = encodePayload(payload);
    const envelopes: Envelope[] = [];
    let reachesPeer = false;
    for (const device of devices) {
      let sealed;
      try {
        sealed = sealWith(this.session(me, device.publicKey).tx, plaintext, envelopeAd(doriId, clientMsgId, me.keyId, device.id), this.random);
      } catch {
        continue;
      }
      envelopes.push({ senderDeviceId: me.keyId, recipientDeviceId: device.id, ...sealed });
      if (device.userId !== meId) reachesPeer = true;
    }
    if (!reachesPeer) throw new E2eeUnavailableError(NO_PEER_TEXT);
    return envelopes;
  }

  remember(message: Message, payload: E2eePayload): void {
    const key = cacheKey(message);
    // An own message is remembered twice, when its echo opens and when its acknowledgement is
    // taken; its row is written once.
    const known = this.plaintexts.get(key);
    if (known !== undefined && samePayload(known, payload)) return;
    this.plaintexts.set(key, payload);
    this.unreadable.delete(key);
    for (const file of payload.files ?? []) this.files.set(file.attachmentId, file);
    const me = this.identity;
    if (!me) return;
    this.local
      .put(me.localKey, {
        id: message.id,
        doriId: message.doriId,
        body: payload.text ?? "",
        files: payload.files ?? [],
        createdAt: message.createdAt,
      })
      .catch(() => undefined);
  }

  fileSecret(attachmentId: string): OutboxFile | undefined {
    return this.files.get(attachmentId);
  }

  async open(message: Message): Promise<Message> {
    if (message.kind !== "encrypted" || message.deletedAt !== null) return message;
    const me = this.identity;
    if (!me) return { ...message, body: null };
    const key = cacheKey(message);
    if (this.unreadable.has(key)) return { ...message, body: null };
    let payload = this.plaintexts.get(key);
    if (payload === undefined) {
      const opened = await this.decrypt(me, message);
      if (opened === null) {
        this.unreadable.set(key, true);
        return { ...message, body: null };
      }
      payload = opened;
      this.remember(message, payload);
    }
    return { ...message, body: payload.text ?? null };
  }

  openAll(messages: Message[]): Promise<Message[]> {
    return Promise.all(messages.map((message) => this.open(message)));
  }

  canRead(message: Message): boolean {
    return !this.unreadable.has(cacheKey(message));
  }

  async safetyNumberFor(doriId: string, meId: string, peerId: string): Promise<string | null> {
    if (!this.identity) return null;
    const devices = (await this.doriDevices(doriId, true)).filter((device) => !device.revoked);
    const keysOf = (userId: string) => devices.filter((d) => d.userId === userId).map((d) => d.publicKey);
    const peerKeys = keysOf(peerId);
    if (peerKeys.length === 0) return null;
    return safetyNumber([
      { userId: meId, publicKeys: keysOf(meId) },
      { userId: peerId, publicKeys: peerKeys },
    ]);
  }

  /** The newest stored plaintexts containing the query; needs the local key to read them. */
  async searchLocal(query: string, limit = 20): Promise<LocalMatch[]> {
    const needle = query.trim().toLowerCase();
    const me = this.identity;
    if (needle.length < 2 || !me) return [];
    const found = await this.local.newestMatching(me.localKey, (body) => body.toLowerCase().includes(needle), limit);
    return found
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
      .map(({ id, doriId, body, createdAt }) => ({ id, doriId, body, createdAt }));
  }

  /**
   * A chat's device list. Fresh reads never use an answer that has come in, but share a request
   * for the chat that is still under way: its answer is as new as one asked for now, and a queue
   * of messages sealed back to back then asks the server once rather than once per message.
   */
  private async doriDevices(doriId: string, fresh: boolean): Promise<DeviceKey[]> {
    const cached = this.devices.get(doriId);
    if (!fresh && cached && this.now() - cached.at < DEVICES_TTL_MS) return [...cached.list];
    let request = this.asking.get(doriId);
    if (request === undefined) {
      request = this.askDevices(doriId);
      this.asking.set(doriId, request);
      const done = request;
      void done.then(
        () => this.asking.get(doriId) === done && this.asking.delete(doriId),
        () => this.asking.get(doriId) === done && this.asking.delete(doriId),
      );
    }
    return [...(await request)];
  }

  private async askDevices(doriId: string): Promise<DeviceKey[]> {
    const answer = await this.deps.api.keys.forDori(doriId);
    if (!answer) throw new Error(EMPTY_DEVICE_LIST_TEXT);
    const { devices } = answer;
    this.devices.set(doriId, { list: devices, at: this.now() });
    return devices;
  }

  /** Throws for a malformed or low-order key, which is never kept. */
  private session(me: Identity, publicKey: string) {
    const name = `${me.pair.publicKey}|${publicKey}`;
    let keys = this.sessions.get(name);
    if (keys === undefined) {
      keys = sessionKeys(me.pair, publicKey);
      this.sessions.set(name, keys);
    }
    return keys;
  }

  private async decrypt(me: Identity, message: Message): Promise<E2eePayload | null> {
    const envelope = message.envelopes.find((candidate) => candidate.recipientDeviceId === me.keyId);
    if (!envelope) {
      const record = await this.local.get(me.localKey, message.id);
      if (!record) return null;
      return { v: 1, ...(record.body ? { text: record.body } : {}), files: record.files };
    }
    const findSender = (list: DeviceKey[]) => list.find((device) => device.id === envelope.senderDeviceId);
    let sender = findSender(await this.doriDevices(message.doriId, false));
    sender ??= findSender(await this.doriDevices(message.doriId, true));
    if (!sender || sender.userId !== message.senderId) return null;
    try {
      const ad = envelopeAd(message.doriId, message.clientMsgId, envelope.senderDeviceId, envelope.recipientDeviceId);
      return decodePayload(openWith(this.session(me, sender.publicKey).rx, envelope, ad));
    } catch {
      return null;
    }
  }
}

function samePayload(a: E2eePayload, b: E2eePayload) {
  return a.text === b.text && JSON.stringify(a.files ?? []) === JSON.stringify(b.files ?? []);
}
