import { ipc } from "./ipc";
import { OS_LABELS } from "./os-names";
import type { OsName } from "./types";

/** "<host> · <label> <version>"; the host-name query is refused to the page, so usually no host. */
export async function nativeDeviceName(os: OsName): Promise<string> {
  const bridge = ipc();
  let host: string | null = null;
  try {
    const answer = await bridge.invoke("plugin:os|hostname");
    host = typeof answer === "string" && answer !== "" ? answer : null;
  } catch {
    host = null;
  }
  const system = `${OS_LABELS[os]} ${bridge.os.version}`;
  return host === null ? system : `${host} · ${system}`;
}
