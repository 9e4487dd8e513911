/** The entries of the secure store (the desktop keychain, or the browser vault). */
export const SECURE_KEYS = {
  refreshToken: "refresh_token",
  e2eeSecretKey: "e2ee_sk",
  e2eePublicKey: "e2ee_pk",
} as const;
