// The viewer falls back to the flat view for good when 3-D fails, and releases its scene on unmount.
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { McSkinViewer } from "./McSkinViewer";

const made = { viewers: 0, disposed: 0, layersDisposed: 0, throwOnCreate: false };
vi.mock("./viewer3d", () => {
  class Layer {
    update() {}
    setVisible() {}
    setSlim() {}
    dispose() {
      made.layersDisposed++;
    }
  }
  return {
    IdleAnimation: class {
      paused = false;
    },
    SkinViewer: class {
      controls = {};
      playerObject = { rotation: { y: 0 }, skin: {} };
      animation = { paused: false };
      constructor() {
        if (made.throwOnCreate) throw new Error("no WebGL");
        made.viewers++;
      }
      loadSkin() {}
      setSize() {}
      dispose() {
        made.disposed++;
      }
    },
    ArmorLayer: Layer,
    HeldItems: Layer,
    releaseViewer: (viewer: { dispose(): void }) => viewer.dispose(),
  };
});
vi.mock("./skin", async (original) => ({
  ...(await original<typeof import("./skin")>()),
  loadSkin: () => new Promise(() => {}),
}));

beforeEach(() => {
  Object.assign(made, { viewers: 0, disposed: 0, layersDisposed: 0, throwOnCreate: false });
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} });
});
afterEach(() => vi.unstubAllGlobals());

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
};

describe("McSkinViewer", () => {
  it("a lost context shows the flat view, keeps the reason and stays flat", async () => {
    const { container, unmount } = render(<McSkinViewer />);
    await settle();
    const root = container.querySelector(".mc-skin-viewer")!;
    expect(root.getAttribute("data-mode")).toBe("3d");
    expect(root.getAttribute("aria-label")).toBe("캐릭터");
    const canvas = container.querySelector(".mc-skin-viewer__canvas")!;
    await act(async () => void canvas.dispatchEvent(new Event("webglcontextlost", { cancelable: true })));
    await settle();
    expect(root.getAttribute("data-mode")).toBe("flat");
    expect(root.getAttribute("data-fallback-reason")).toBe("context-lost");
    expect(container.querySelector(".mc-skin-viewer__flat")).not.toBeNull();
    expect([made.viewers, made.disposed, made.layersDisposed]).toEqual([1, 1, 2]);
    unmount();
  });

  it("a viewer that cannot be made falls back at once", async () => {
    made.throwOnCreate = true;
    const { container } = render(<McSkinViewer label="친구 캐릭터" />);
    await settle();
    expect(container.querySelector("[data-mode]")?.getAttribute("data-fallback-reason")).toBe("viewer-create");
  });

  it("unmounting releases every scene it made", async () => {
    for (let i = 0; i < 20; i++) {
      const { unmount } = render(<McSkinViewer />);
      await settle();
      unmount();
    }
    expect([made.viewers, made.disposed, made.layersDisposed]).toEqual([20, 20, 40]);
  });
});
