import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeScheme } from "../testing/fakeScheme";
import { assetUrl, loadAssetJson, loadGameTexture } from "./assetClient";
import { loadGuiSprite } from "./sprites";

const files = new Map<string, unknown>();
let scheme: ReturnType<typeof installFakeScheme>;
const ROOT = "quorvane-asset://localhost/";

beforeEach(() => {
  scheme = installFakeScheme(files);
});
afterEach(() => {
  scheme.remove();
  files.clear();
});

const SPRITE = "jar/assets/minecraft/textures/gui/sprites/";

describe("the asset client", () => {
  it("addresses the scheme only inside the shell", () => {
    expect(assetUrl("jar/assets/minecraft/textures/gui/a b.png")).toBe(`${ROOT}jar/assets/minecraft/textures/gui/a%20b.png`);
    delete window.__QUORVANE__;
    expect(assetUrl("lang/ko_kr.json")).toBeNull();
  });

  it("two widgets asking for one sprite at once cause one image read and one metadata read", async () => {
    files.set(SPRITE + "widget/button.png", [200, 20]);
    files.set(SPRITE + "widget/button.png.mcmeta", { gui: { scaling: { type: "nine_slice", width: 200, height: 20, border: 3 } } });
    const [a, b] = await Promise.all([loadGuiSprite("widget/button"), loadGuiSprite("widget/button")]);
    expect(a).toBe(b);
    expect(a).toMatchObject({ naturalWidth: 200, naturalHeight: 20, scaling: { type: "nine_slice", width: 200 } });
    expect(scheme.imageLoads).toEqual([SPRITE + "widget/button.png"]);
    expect(scheme.fetches).toEqual([SPRITE + "widget/button.png.mcmeta"]);
  });

  it("a sprite without metadata stretches; a missing image is null and stays null", async () => {
    files.set(SPRITE + "hud/heart/full.png", [9, 9]);
    expect((await loadGuiSprite("hud/heart/full"))?.scaling).toEqual({ type: "stretch" });
    expect(await loadGuiSprite("hud/absent")).toBeNull();
    files.set(SPRITE + "hud/absent.png", [9, 9]);
    expect(await loadGuiSprite("hud/absent")).toBeNull();
    expect(scheme.imageLoads.filter((p) => p.endsWith("absent.png"))).toHaveLength(1);
  });

  it("outside the shell textures are null without any request", async () => {
    delete window.__QUORVANE__;
    expect(await loadGameTexture("textures/gui/outside.png")).toBeNull();
    await expect(loadAssetJson("lang/ko_kr.json")).rejects.toThrow("게임 재료 없음");
    expect(scheme.imageLoads).toEqual([]);
  });

  it("a refused JSON read names the status and the path, and a later read asks again", async () => {
    await expect(loadAssetJson("jar/assets/minecraft/font/default.json")).rejects.toThrow(
      "게임 재료 응답 404: jar/assets/minecraft/font/default.json",
    );
    files.set("jar/assets/minecraft/font/default.json", { providers: [] });
    await expect(loadAssetJson("jar/assets/minecraft/font/default.json")).resolves.toEqual({ providers: [] });
  });
});
