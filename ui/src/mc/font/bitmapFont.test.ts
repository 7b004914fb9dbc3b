// Which providers of a font definition are kept under the launcher's font options.
import { describe, expect, it } from "vitest";
import { collectFontDefinition } from "./bitmapFont";

const provider = (file: string, filter?: Record<string, unknown>) => ({ type: "bitmap", file, ascent: 7, chars: ["a"], ...(filter && { filter }) });

describe("provider filters", () => {
  it.each<[Record<string, unknown> | undefined, boolean]>([
    [undefined, true],
    [{ uniform: false }, true],
    [{ uniform: true }, false],
    [{ jp: false, uniform: false }, true],
    // an option the launcher does not know counts as false, also one named like an inherited member
    [{ constructor: false }, true],
    [{ toString: false }, true],
    [{ toString: true }, false],
  ])("filter %j keeps the provider: %s", async (filter, kept) => {
    const definition = await collectFontDefinition("minecraft:default", async () => ({ providers: [provider("f.png", filter)] }));
    expect(definition.bitmaps.length === 1).toBe(kept);
  });
});
