import { defineConfig } from "vitest/config";
// Browser and native end-to-end suites: one file each, run one at a time (they share ports
// and the display).
export default defineConfig({
  test: { include: ["**/*.e2e.ts"], fileParallelism: false, testTimeout: 60_000, hookTimeout: 120_000 },
});
