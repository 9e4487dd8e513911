export * from "./schemas";
export * from "./constants";
export * from "./errors";
export { parsePhone, exampleMobileNumber, PHONE_MIN_LENGTH, PHONE_MAX_LENGTH } from "./phone";
export type { ParsedPhone } from "./phone";
export * from "./validation";
export * from "./version";
