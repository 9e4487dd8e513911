import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The version every request announces comes from this package's description.
const { version } = JSON.parse(
  readFileSync(fileURLToPath(new URL("./package.json", import.meta.url)), "utf8"),
) as { version: string };

// The server address a build ships with is the build variable VITE_VEXO_API_URL (read from the
// environment by Vite); a release sets the public origin, an empty one means the development
// server on this machine.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __VEXO_APP_VERSION__: JSON.stringify(version) },
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  build: { outDir: "dist", sourcemap: true, emptyOutDir: true },
  test: { name: "app", include: ["src/**/*.test.{ts,tsx}"], environment: "jsdom", setupFiles: ["src/testing/dom-setup.ts"] },
});
