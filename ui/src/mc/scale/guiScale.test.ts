import { describe, expect, it } from "vitest";
import { computeGuiScale, fitGuiScale } from "./guiScale";

describe("computeGuiScale", () => {
  it.each([
    [1920, 1080, 1, 4, 4],
    [1920, 1080, 1.5, 6, 4],
    [639, 479, 1, 1, 1],
    [640, 480, 1, 2, 2],
    [640, 480, 0, 2, 2],
    [640, 480, Number.NaN, 2, 2],
    [640, 480, Infinity, 2, 2],
    [100, 100, 1, 1, 1],
    [1280, 720, 2, 6, 3],
  ])("%i x %i at ratio %d gives scale %i (%d CSS px per GUI px)", (width, height, devicePixelRatio, scale, css) => {
    expect(computeGuiScale({ width, height, devicePixelRatio })).toEqual({ scale, cssPerGuiPx: css });
  });
});

describe("fitGuiScale", () => {
  const page = { scale: 4, cssPerGuiPx: 4 };
  it.each([
    ["a 400 px container fits 182 at scale 2", page, 182, 400, { scale: 2, cssPerGuiPx: 2 }],
    ["a wide container keeps the page scale", page, 182, 2000, page],
    ["never below 1", page, 182, 10, { scale: 1, cssPerGuiPx: 1 }],
    ["no width measured yet", page, 182, 0, page],
    ["no content width", page, 0, 400, page],
    ["at ratio 2 the device pixels count", { scale: 4, cssPerGuiPx: 2 }, 182, 300, { scale: 3, cssPerGuiPx: 1.5 }],
  ])("%s", (_name, gui, content, available, want) => {
    const got = fitGuiScale(gui, content, available);
    expect(got).toEqual(want);
    if (want === gui) expect(got).toBe(gui);
  });
});
