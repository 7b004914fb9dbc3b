// Tests' stand-in for the desktop shell's game-asset scheme: images and fetches answered from a map of
// asset paths ([width, height] for an image, any other value for JSON), with every request recorded.
import { vi } from "vitest";

const ROOT = "quorvane-asset://localhost/";

export function installFakeScheme(files: Map<string, unknown>) {
  const imageLoads: string[] = [];
  const fetches: string[] = [];
  class FakeImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    crossOrigin = "";
    decoding = "";
    naturalWidth = 0;
    naturalHeight = 0;
    set src(url: string) {
      const path = decodeURI(url.slice(ROOT.length));
      imageLoads.push(path);
      queueMicrotask(() => {
        const size = files.get(path);
        if (Array.isArray(size)) {
          [this.naturalWidth, this.naturalHeight] = size as [number, number];
          this.onload?.();
        } else {
          this.onerror?.();
        }
      });
    }
  }
  window.__QUORVANE__ = { invoke: () => Promise.reject("none"), listen: () => () => {} };
  vi.stubGlobal("Image", FakeImage);
  vi.stubGlobal("fetch", (url: string) => {
    const path = decodeURI(url.slice(ROOT.length));
    fetches.push(path);
    const body = files.get(path);
    return Promise.resolve(
      body === undefined || Array.isArray(body)
        ? new Response("not found", { status: 404 })
        : new Response(JSON.stringify(body), { status: 200 }),
    );
  });
  return {
    imageLoads,
    fetches,
    remove() {
      delete window.__QUORVANE__;
      vi.unstubAllGlobals();
    },
  };
}

export const spritePath = (id: string) => `jar/assets/minecraft/textures/gui/sprites/${id}.png`;
export const nineSlice = (width: number, height: number, border: number) => ({
  gui: { scaling: { type: "nine_slice", width, height, border } },
});
