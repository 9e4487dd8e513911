import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  build: { outDir: "dist", sourcemap: true, emptyOutDir: true },
  test: { name: "app", include: ["src/**/*.test.{ts,tsx}"], environment: "jsdom" },
});
