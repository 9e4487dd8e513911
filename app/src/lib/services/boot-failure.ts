import { isSchemaValidationError } from "@vexo/shared";
import { ApiError } from "../api-error";

/**
 * Whether a boot failure may pass: the network, or the server failing on its side (a 5xx, or an
 * answer that does not read as the record it should be). Such a failure keeps the offline screen
 * with its retry; signing out for it would delete the device keys, the unsent messages and the
 * decrypted history for the sake of a fault that goes away by itself.
 */
export function isPassingFailure(error: unknown): boolean {
  if (error instanceof ApiError) return error.isNetwork || error.status >= 500;
  return isSchemaValidationError(error);
}
