import { toBase64Url } from "./base64";

// Proof Key for Code Exchange (RFC 7636) with the S256 method.

const VERIFIER_BYTES = 32;

/** 32 random bytes as unpadded base64url: 43 characters of the RFC's unreserved alphabet. */
export function createVerifier(): string {
  return toBase64Url(crypto.getRandomValues(new Uint8Array(VERIFIER_BYTES)));
}

/** The S256 challenge of a verifier: its SHA-256 digest as unpadded base64url. */
export async function challengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return toBase64Url(new Uint8Array(digest));
}
