// Reading the host's processes from /proc: which processes run the host binary for a given
// runtime directory, their descendants (the web and network processes, the sandbox's helpers)
// and their memory.
import { readFileSync, readdirSync, readlinkSync } from "node:fs";

function pids(): number[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
}

function readOr(path: string, fallback: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return fallback;
  }
}

/**
 * Fields of /proc/<pid>/stat, or of one thread's /proc/<pid>/task/<tid>/stat, after the command
 * name (index 0 is the state).
 */
function statFields(pid: number, tid?: number): string[] {
  const stat = readOr(tid === undefined ? `/proc/${pid}/stat` : `/proc/${pid}/task/${tid}/stat`, "");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

export function parentOf(pid: number): number {
  return Number(statFields(pid)[1] ?? 0);
}

/** Processes running `binary` whose XDG_RUNTIME_DIR is `runtimeDir`. */
export function hostPids(binary: string, runtimeDir: string): number[] {
  return runtimePids(runtimeDir).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === binary;
    } catch {
      return false;
    }
  });
}

/** Every process whose XDG_RUNTIME_DIR is `runtimeDir`: the driver, the host and the engine's. */
export function runtimePids(runtimeDir: string): number[] {
  return pids().filter((pid) => readOr(`/proc/${pid}/environ`, "").split("\0").includes(`XDG_RUNTIME_DIR=${runtimeDir}`));
}

export function descendants(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const pid of pids()) {
    const parent = parentOf(pid);
    children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  const found: number[] = [];
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop() as number;
    for (const child of children.get(pid) ?? []) {
      found.push(child);
      stack.push(child);
    }
  }
  return found;
}

export function commandName(pid: number): string {
  return readOr(`/proc/${pid}/comm`, "?").trim();
}

/** Resident and proportional set sizes in KiB. */
export function memoryKiB(pid: number): { rss: number; pss: number } {
  const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? 0);
  return {
    rss: field(readOr(`/proc/${pid}/status`, ""), "VmRSS"),
    pss: field(readOr(`/proc/${pid}/smaps_rollup`, ""), "Pss"),
  };
}

/**
 * Resident KiB of the process's System V shared-memory segments: in a GTK program on X11, the
 * buffers cairo shares with the X server to upload what it draws.
 */
export function sharedSegmentsKiB(pid: number): number {
  let total = 0;
  let inSegment = false;
  for (const line of readOr(`/proc/${pid}/smaps`, "").split("\n")) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) inSegment = line.includes("/SYSV");
    else if (inSegment && line.startsWith("Rss:")) total += Number(/\d+/.exec(line)?.[0] ?? 0);
  }
  return total;
}

// Linux's USER_HZ: /proc/<pid>/stat counts CPU time in ticks of 10 ms.
const TICK_MS = 10;

/** CPU time the process has spent, user and system together, in milliseconds. */
export function cpuMs(pid: number): number {
  return ticksMs(statFields(pid));
}

/** The same, of the process's main thread alone. */
export function mainThreadCpuMs(pid: number): number {
  return ticksMs(statFields(pid, pid));
}

// utime and stime are the 14th and 15th fields of the line, 11 and 12 after the state.
const ticksMs = (fields: string[]) => (Number(fields[11] ?? 0) + Number(fields[12] ?? 0)) * TICK_MS;
