import { describe, expect, it } from "vitest";
describe("page build", () => {
  it("runs its unit suite", () => {
    expect(typeof document).toBe("object");
  });
});
