import { defineConfig } from "vitest/config";

// The unit suites of every workspace; e2e/ runs on its own (make test-e2e).
export default defineConfig({
  test: {
    projects: ["packages/shared", "app", "devserver"],
  },
});
