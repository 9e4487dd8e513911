import { describe, expect, it } from "vitest";
import { challengeFor, createVerifier } from "./pkce";

describe("PKCE", () => {
  it("makes verifiers of 43 characters from the base64url alphabet, each new", () => {
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const verifier = createVerifier();
      expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
      seen.add(verifier);
    }
    expect(seen.size).toBe(200);
  });

  it("gives the S256 challenge of RFC 7636 appendix B", async () => {
    expect(await challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });
});
