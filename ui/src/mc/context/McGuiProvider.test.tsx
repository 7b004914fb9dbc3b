import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../core/testing/deferred";
import { useMcGui } from "./McGuiContext";
import { McGuiProvider, materialFromStatus } from "./McGuiProvider";

const status = vi.hoisted(() => ({ next: null as null | Promise<unknown> }));
vi.mock("../../core/ipc/client", () => ({ gameAssetsStatus: () => status.next }));
const language = vi.hoisted(() => ({ lang: null as unknown }));
vi.mock("../text/language", async (original) => {
  const real = await original<typeof import("../text/language")>();
  return { ...real, loadLanguage: () => Promise.resolve(language.lang) };
});

function Probe() {
  const gui = useMcGui();
  return <output data-testid="probe">{`${gui.material} ${gui.lang.loaded} ${gui.lang.itemName("minecraft:diamond")}`}</output>;
}

afterEach(() => {
  status.next = null;
});

describe("the provider's switch rule", () => {
  it.each<[unknown, string]>([
    [{ available: true, version: "1.21.11" }, "jar"],
    [{ available: false, version: null }, "approx"],
    [{ available: "true" }, "approx"],
    [{ available: 1 }, "approx"],
    [null, "approx"],
    ["available", "approx"],
    [undefined, "approx"],
  ])("%j → %s", (answer, want) => {
    expect(materialFromStatus(answer)).toBe(want);
  });
});

describe("McGuiProvider", () => {
  it("starts approximate, switches to the game's look on an installed version, then gets the dictionary", async () => {
    const { createLanguage } = await import("../text/language");
    language.lang = createLanguage({ "item.minecraft.diamond": "다이아몬드" });
    const answer = deferred<unknown>();
    status.next = answer.promise;
    const { container } = render(
      <McGuiProvider className="extra">
        <Probe />
      </McGuiProvider>,
    );
    const root = container.firstElementChild as HTMLElement;
    expect(root.className).toBe("mc-gui extra");
    expect(root.style.getPropertyValue("--gui")).toMatch(/^\d+(\.\d+)?px$/);
    expect(screen.getByTestId("probe").textContent).toBe("approx false Diamond");
    await act(async () => answer.resolve({ available: true, version: "1.21.11" }));
    expect(root.dataset.mcMaterial).toBe("jar");
    expect(screen.getByTestId("probe").textContent).toBe("jar true 다이아몬드");
  });

  it("a failing status keeps the approximate look", async () => {
    status.next = Promise.reject("게임 재료 없음");
    render(
      <McGuiProvider>
        <Probe />
      </McGuiProvider>,
    );
    await act(async () => {});
    expect(screen.getByTestId("probe").textContent).toBe("approx false Diamond");
  });

  it("a provider unmounted before the answer changes nothing", async () => {
    const answer = deferred<unknown>();
    status.next = answer.promise;
    const errors = vi.spyOn(console, "error");
    const { unmount } = render(<McGuiProvider />);
    unmount();
    await act(async () => answer.resolve({ available: true, version: "1.21.11" }));
    expect(errors).not.toHaveBeenCalled();
  });
});
