import { defineConfig } from "vite";

// The build output is embedded into the program and served from its own origin, so every reference is
// relative and no inline script is emitted (the page runs under a strict content-security policy).
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    target: "es2022",
  },
  server: { port: 5174, strictPort: true },
});
