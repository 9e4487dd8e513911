import { z } from "zod";
import { bridgePresent, type IpcArgs, type IpcInvokeOptions, type VexoIpc } from "./bridge";

export { bridgePresent };
export type { IpcArgs, IpcChannel, IpcInvokeOptions, IpcOsValues, VexoIpc } from "./bridge";

export function ipc(): VexoIpc {
  const bridge = typeof window === "undefined" ? undefined : window.__VEXO_IPC__;
  if (!bridge) throw new Error("the desktop bridge is not present");
  return bridge;
}

/** The host rejects with plain text; anything else is turned into its text the same way. */
export function rejectionText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Invokes a command and checks the answer's shape before any caller sees it. */
export async function invokeChecked<S extends z.ZodTypeAny>(
  command: string,
  schema: S,
  args?: IpcArgs | Uint8Array,
  options?: IpcInvokeOptions,
): Promise<z.output<S>> {
  const answer = await ipc().invoke(command, args, options);
  const parsed = schema.safeParse(answer);
  if (!parsed.success) throw new Error(`unexpected answer from ${command}`);
  return parsed.data;
}

// Shapes of what the host answers.

export const httpResponseAnswer = z.object({
  status: z.number().int(),
  headers: z.record(z.string(), z.string()),
  body: z.string(),
});

export const socketIdAnswer = z.number().int().nonnegative();

export const httpStatusAnswer = z.number().int();

export const nullableTextAnswer = z.string().nullable();

export const booleanAnswer = z.boolean();

/** Raw bytes arrive as an ArrayBuffer (or a view of one) or as an array of byte values. */
export const bytesAnswer = z.union([
  z
    .custom<ArrayBuffer>((value) => Object.prototype.toString.call(value) === "[object ArrayBuffer]")
    .transform((buffer) => new Uint8Array(buffer)),
  z
    .custom<ArrayBufferView>((value) => ArrayBuffer.isView(value))
    .transform((view) => new Uint8Array(view.buffer, view.byteOffset, view.byteLength).slice()),
  z.array(z.number().int().min(0).max(255)).transform((values) => Uint8Array.from(values)),
]);

export const dnsResolutionAnswer = z.object({
  addresses: z.array(z.string()),
  source: z.enum(["literal", "cache", "doh", "system", "systemFallback"]),
});

export const dnsStatusAnswer = z.object({
  mode: z.discriminatedUnion("mode", [
    z.object({ mode: z.literal("google") }),
    z.object({ mode: z.literal("system") }),
    z.object({ mode: z.literal("custom"), url: z.string() }),
  ]),
  lastSource: dnsResolutionAnswer.shape.source.nullable(),
});

export const urlListAnswer = z
  .array(z.string())
  .nullable()
  .transform((urls) => urls ?? []);

/** A shell event arrives either as its payload or wrapped in an object with `payload`. */
export const urlListEvent = z.union([
  z.array(z.string()),
  z.object({ payload: z.array(z.string()) }).transform((event) => event.payload),
]);

/** A socket event arrives as its JSON value or as its compact JSON text. */
export const wsEventMessage = z.preprocess(
  (message) => {
    if (typeof message !== "string") return message;
    try {
      return JSON.parse(message) as unknown;
    } catch {
      return message;
    }
  },
  z.discriminatedUnion("type", [
    z.object({ type: z.literal("open") }),
    z.object({ type: z.literal("message"), data: z.string() }),
    z.object({ type: z.literal("closed"), code: z.number().int(), reason: z.string() }),
    z.object({ type: z.literal("error"), message: z.string() }),
  ]),
);
