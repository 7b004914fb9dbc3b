// The shared icon context is made in steps of its own, each a separate turn of the draw queue.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type IconGlModule = typeof import("./iconGl");

/** A WebGL context whose calls all succeed (or, with `failing`, whose shaders do not compile). */
function fakeGl(failing = false) {
  const calls: string[] = [];
  const gl = new Proxy({} as Record<string, unknown>, {
    get: (_, key: string) => {
      if (key === "then") return undefined; // not a promise
      if (/^[A-Z_0-9]+$/.test(key)) return 1;
      if (key === "isContextLost") return () => false;
      if (key === "getShaderParameter") return () => !failing;
      if (key === "getProgramParameter") return () => true;
      if (key === "getAttribLocation") return () => 0;
      return () => (calls.push(key), {});
    },
  });
  return { gl, calls };
}

describe("icon context", () => {
  let lib: IconGlModule;
  let made: HTMLCanvasElement[];
  let context: (() => unknown) | null;
  beforeEach(async () => {
    vi.resetModules();
    lib = await import("./iconGl");
    made = [];
    vi.stubGlobal("ImageData", class { data = new Uint8ClampedArray(4); width = 1; height = 1; });
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement, kind: string) {
      if (kind !== "webgl") return null;
      made.push(this);
      return context?.() as never;
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  /** A schedule that records what each step did, by the context calls it made. */
  function recorder(calls: string[]) {
    const steps: string[][] = [];
    const schedule = async <T,>(step: () => T) => {
      const before = calls.length;
      const out = step();
      steps.push(calls.slice(before));
      return out;
    };
    return { steps, schedule };
  }

  it("makes the context, each shader, the program and a first draw in steps of their own, once, with onContext in a step of its own", async () => {
    const { gl, calls } = fakeGl();
    context = () => gl;
    const { steps, schedule } = recorder(calls);
    const onContext = vi.fn();
    expect(await lib.prepareIconGl(schedule, onContext)).toBe(true);
    expect(steps.map((s) => s.filter((c) => /compileShader|linkProgram|drawElements/.test(c)))).toEqual([
      [],
      [], // onContext
      ["compileShader"],
      ["compileShader"],
      ["linkProgram"],
      ["drawElements"],
    ]);
    expect(onContext).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c.startsWith("create")).length).toBe(calls.filter((c) => c.startsWith("delete")).length + 3);
    expect(await lib.prepareIconGl(schedule)).toBe(true);
    expect([steps.length, made.length, lib.iconGlReady()]).toEqual([6, 1, true]);
  });

  it.each<[string, () => unknown]>([
    ["no context", () => null],
    ["a shader that does not compile", () => fakeGl(true).gl],
  ])("%s: no 3-D icons for the rest of the page", async (_, make) => {
    context = make;
    const { schedule } = recorder([]);
    expect(await lib.prepareIconGl(schedule)).toBe(false);
    expect(await lib.prepareIconGl(schedule)).toBe(false);
    expect([made.length, lib.iconGlReady()]).toEqual([1, false]);
  });

  it("a lost context is made again, in steps, by the next icon", async () => {
    const { gl, calls } = fakeGl();
    context = () => gl;
    const { steps, schedule } = recorder(calls);
    await lib.prepareIconGl(schedule);
    made[0].dispatchEvent(new Event("webglcontextlost", { cancelable: true }));
    expect(lib.iconGlReady()).toBe(false);
    expect(await lib.prepareIconGl(schedule)).toBe(true);
    expect([steps.length, made.length, lib.iconGlReady()]).toEqual([10, 2, true]);
  });
});
