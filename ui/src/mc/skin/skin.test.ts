// Skin loading fall-backs, the neutral skin and the flat front view's copy rules.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearPageCaches } from "../asset/assetClient";
import { installFakeScheme } from "../testing/fakeScheme";
import { type LoadedSkin, drawFlatSkin, flatSkinRects, loadSkin, neutralSkinPixels, playerKey, viewerModeAfter } from "./skin";

const fetchSkin = vi.fn();
vi.mock("../../core/ipc/client", () => ({ fetchSkin: (uuid: string | null) => fetchSkin(uuid) }));

const files = new Map<string, unknown>();
let scheme: ReturnType<typeof installFakeScheme>;
beforeEach(() => {
  clearPageCaches();
  scheme = installFakeScheme(files);
  fetchSkin.mockReset();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});
afterEach(() => {
  scheme.remove();
  files.clear();
  vi.restoreAllMocks();
});

describe("loadSkin", () => {
  it("a dashed upper-case uuid shares its cache entry; a later failure gives the cached skin", async () => {
    expect(playerKey("AB-CD-EF")).toBe("abcdef");
    expect(playerKey(undefined)).toBe("self");
    files.set("skins/abcdef.png", [64, 64]);
    fetchSkin.mockResolvedValueOnce({ assetPath: "skins/abcdef.png", variant: "slim" });
    const first = await loadSkin("AB-CD-EF");
    expect([first.origin, first.variant]).toEqual(["skin", "slim"]);
    expect(fetchSkin).toHaveBeenLastCalledWith("AB-CD-EF");
    fetchSkin.mockRejectedValueOnce("rate limited");
    const again = await loadSkin("abcdef");
    expect([again.origin, again.variant, again.source]).toEqual(["cache", "slim", first.source]);
  });

  it.each<[string, () => void, LoadedSkin["origin"], string]>([
    ["the backend's own default is not cached", () => {
      files.set("jar/assets/minecraft/textures/entity/player/slim/alex.png", [64, 64]);
      fetchSkin.mockResolvedValue({ assetPath: "jar/assets/minecraft/textures/entity/player/slim/alex.png", variant: "slim" });
    }, "default", "slim"],
    ["a failure without cache gives steve", () => {
      files.set("jar/assets/minecraft/textures/entity/player/wide/steve.png", [64, 64]);
      fetchSkin.mockRejectedValue("offline");
    }, "default", "classic"],
    ["without game files the neutral skin", () => fetchSkin.mockRejectedValue("offline"), "neutral", "classic"],
  ])("%s", async (_name, arrange, origin, variant) => {
    arrange();
    const skin = await loadSkin(null);
    expect([skin.origin, skin.variant]).toEqual([origin, variant]);
    if (origin === "default" && variant === "slim") {
      fetchSkin.mockRejectedValue("offline");
      expect((await loadSkin(null)).origin).not.toBe("cache");
    }
  });
});

describe("neutral skin", () => {
  const at = (px: Uint8ClampedArray, x: number, y: number) => [...px.slice((y * 64 + x) * 4, (y * 64 + x) * 4 + 4)];
  it("shades each face and marks the eyes", () => {
    const px = neutralSkinPixels();
    expect(at(px, 8, 0)).toEqual([217, 212, 201, 255]); // head top, 1.08
    expect(at(px, 8, 8)).toEqual([201, 196, 186, 255]); // head front
    expect(at(px, 10, 12)).toEqual([74, 71, 68, 255]);
    expect(at(px, 13, 12)).toEqual([74, 71, 68, 255]);
    expect(at(px, 20, 20)).toEqual([142, 138, 131, 255]); // body front
    expect(at(px, 0, 0)[3]).toBe(0);
  });
});

describe("flat front view", () => {
  function drawn(width: number, height: number, variant: "classic" | "slim") {
    const calls: number[][] = [];
    const g = {
      clearRect() {},
      save() {},
      restore() {},
      translate(x: number) {
        calls.push([-1, x]);
      },
      scale() {},
      set imageSmoothingEnabled(_v: boolean) {},
      drawImage(_s: unknown, ...n: number[]) {
        calls.push(n);
      },
    };
    const canvas = { width: 0, height: 0, getContext: () => g } as unknown as HTMLCanvasElement;
    const source = { width, height } as HTMLCanvasElement;
    Object.setPrototypeOf(source, HTMLCanvasElement.prototype);
    Object.defineProperty(source, "width", { value: width });
    Object.defineProperty(source, "height", { value: height });
    const ok = drawFlatSkin(canvas, { source, variant, origin: "skin" });
    return { ok, calls, size: [canvas.width, canvas.height] };
  }

  it("an old 64 × 32 skin mirrors the right limbs and draws only the hat over them", () => {
    const { ok, calls, size } = drawn(64, 32, "classic");
    expect([ok, size]).toEqual([true, [16, 32]]);
    expect(calls).toEqual([
      [8, 8, 8, 8, 4, 0, 8, 8],
      [20, 20, 8, 12, 4, 8, 8, 12],
      [44, 20, 4, 12, 0, 8, 4, 12],
      [-1, 16], [44, 20, 4, 12, 0, 0, 4, 12],
      [4, 20, 4, 12, 4, 20, 4, 12],
      [-1, 12], [4, 20, 4, 12, 0, 0, 4, 12],
      [40, 8, 8, 8, 4, 0, 8, 8],
    ]);
  });

  it("a 128-pixel slim skin reads 2 × 2 texels per pixel and draws 3-pixel arms at x 1 and 12", () => {
    const { calls } = drawn(128, 128, "slim");
    expect(calls).toHaveLength(12);
    expect(calls[2]).toEqual([88, 40, 6, 24, 1, 8, 3, 12]);
    expect(calls[3]).toEqual([72, 104, 6, 24, 12, 8, 3, 12]);
    expect(flatSkinRects("slim", false)[9].src).toEqual([52, 52, 3, 12]);
  });

  it("a skin of width 0 draws nothing", () => expect(drawn(0, 0, "classic").ok).toBe(false));

  it.each([
    ["3d", null, "3d"],
    ["3d", "context-lost", "flat"],
    ["3d", "module-load", "flat"],
    ["flat", null, "flat"],
  ] as const)("mode %s after %s → %s", (mode, failure, want) => expect(viewerModeAfter(mode, failure)).toBe(want));
});
