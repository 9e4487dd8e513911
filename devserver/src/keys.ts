import type { DeviceKey, RegisterDeviceKeyBody } from "@vexo/shared";
import type { Deps } from "./deps";
import type { ChatRecord, DeviceKeyRecord } from "./store";

/**
 * Registering the same device with the same key answers the same record every launch, since
 * envelopes address the key's id. A device that comes with a new key retires its old one.
 */
export function registerKey(deps: Deps, userId: string, body: RegisterDeviceKeyBody): DeviceKeyRecord {
  let kept: DeviceKeyRecord | undefined;
  for (const key of deps.store.deviceKeys.values()) {
    if (key.userId !== userId || key.deviceId !== body.deviceId || key.revoked) continue;
    if (key.publicKey === body.publicKey) kept = key;
    else key.revoked = true;
  }
  if (kept) return kept;
  const key: DeviceKeyRecord = {
    id: deps.ids.next(),
    userId,
    deviceId: body.deviceId,
    publicKey: body.publicKey,
    createdAt: deps.clock.iso(),
    revoked: false,
  };
  deps.store.deviceKeys.set(key.id, key);
  return key;
}

export function keysOfUsers(deps: Deps, userIds: Iterable<string>): DeviceKeyRecord[] {
  const wanted = new Set(userIds);
  return [...deps.store.deviceKeys.values()].filter((key) => !key.revoked && wanted.has(key.userId));
}

export function keysOfChat(deps: Deps, chat: ChatRecord): DeviceKeyRecord[] {
  return keysOfUsers(deps, chat.members.keys());
}

export function keyView(key: DeviceKeyRecord): DeviceKey {
  return { ...key };
}
