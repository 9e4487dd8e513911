import { defineConfig } from "vitest/config";
export default defineConfig({ test: { name: "devserver", include: ["src/**/*.test.ts"], environment: "node" } });
