import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The bundle is embedded into the executable; its output folder is chosen by the native build.
export default defineConfig({
  plugins: [react()],
  build: { target: "es2022", assetsInlineLimit: 0, sourcemap: false },
  server: { port: 1420, strictPort: true },
  // Screen tests load their modules lazily; under a fully loaded CI machine the default 5 s is short.
  test: { environment: "jsdom", globals: true, include: ["src/**/*.test.{ts,tsx}"], setupFiles: ["src/testing/setup.ts"],
    testTimeout: 20_000 },
});
