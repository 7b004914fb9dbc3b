import { describe, expect, it } from "vitest";
import { formatPoints, groupKo } from "./money";
import { UNMEASURED_ROWS, gridColumns, windowRange } from "./windowing";

describe("money", () => {
  it.each([
    [0, "0", "0P"],
    [1500, "1,500", "1,500P"],
    [1234567, "1,234,567", "1,234,567P"],
    [-300, "-300", "-300P"],
  ])("%d reads %s", (n, grouped, points) => {
    expect(groupKo(n)).toBe(grouped);
    expect(formatPoints(n)).toBe(points);
  });
});

describe("windowRange", () => {
  it.each([
    // offset, viewport, rows, overscan → [start, end)
    [0, 450, 1000, 0, [0, 10]],
    [0, 450, 1000, 4, [0, 14]],
    [4500, 450, 1000, 4, [96, 114]],
    [-300, 450, 1000, 0, [0, 4]], // the list starts below the viewport's top
    [-900, 450, 1000, 0, [0, 0]], // the list is below the viewport
    [44_990, 450, 1000, 2, [997, 1000]], // the end of the list
    [0, 450, 3, 4, [0, 3]],
    [0, 0, 1000, 4, [0, UNMEASURED_ROWS]], // not laid out yet
  ])("offset %d, viewport %d over %d rows (overscan %d)", (offset, viewport, rows, overscan, [start, end]) => {
    expect(windowRange({ offset, viewport, rowHeight: 45, rows, overscan })).toEqual({ start, end });
  });

  it.each([
    [0, 1],
    [179, 1],
    [180, 1],
    [372, 2],
    [371, 1],
    [960, 5],
  ])("a grid %d px wide has %d columns of at least 180 px", (width, columns) => {
    expect(gridColumns(width, 180, 12)).toBe(columns);
  });
});
