import { resolve } from "node:path";
import { type Plugin, defineConfig } from "vite";
import { quorvaneArt } from "./art/artPlugin";
import { mcUnifont } from "./fonts/unifontPlugin";

// The build output is embedded into the program and served from its own origin, so every reference is
// relative and no inline script is emitted (the page runs under a strict content-security policy).
// Test builds (QV_UI_GALLERY=1) add the gallery page of the interface's building blocks and the former start
// page, the reference of the first-paint benchmark.
const input: Record<string, string> = { main: resolve(__dirname, "index.html") };
if (process.env.QV_UI_GALLERY === "1") {
  input.gallery = resolve(__dirname, "gallery.html");
  input.mcGallery = resolve(__dirname, "mc-gallery.html");
  input.placeholder = resolve(__dirname, "placeholder.html");
}

// The bundler loads a chunk of a dynamic import through its preload helper, which remembers every sheet it
// once asked for: a sheet that failed would never be asked again. Its place is taken by the interface's own
// loader (src/core/frame/chunks.ts), which asks a failed sheet again at the chunk's next load.
const PRELOAD_HELPER = "\0vite/preload-helper.js";
const chunkLoader = (): Plugin => ({
  name: "quorvane:chunk-loader",
  load(id) {
    if (id !== PRELOAD_HELPER) return null;
    const loader = JSON.stringify(resolve(__dirname, "src/core/frame/chunks.ts"));
    return { code: `export { loadChunk as __vitePreload } from ${loader};`, moduleSideEffects: false };
  },
});

export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  // The pictures are SVG sources under art/, encoded to WebP by the build; the mascot's moods keep
  // fixed names (mascot/lunet-<mood>.webp).
  plugins: [quorvaneArt({ fixed: { mascot: "mascot" } }), mcUnifont(), chunkLoader()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: {
      polyfill: false,
      // The scripts of a chunk loaded later (a page, the 3-D libraries) come through the import itself, not
      // through preload links: a failed import is fetched anew when imported again, so a page whose file once
      // failed comes back with its retry. Their style sheets come through the chunk loader above, which adds
      // them to the page.
      resolveDependencies: (_file, deps, { hostType }) => (hostType === "js" ? deps.filter((d) => d.endsWith(".css")) : deps),
    },
    assetsInlineLimit: 0,
    target: "es2022",
    rollupOptions: { input },
  },
  server: { port: 5174, strictPort: true },
});
