import { defineConfig } from "vitest/config";
// Browser and native end-to-end suites: one file each, run one at a time (they share ports
// and the display).
export default defineConfig({
  test: {
    include: ["**/*.e2e.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // Three shards share the machine in make test; a page that settles within a second when alone
    // can take several there. Only a poll that ends in failure waits the longer time.
    expect: { poll: { timeout: 10_000 } },
  },
});
