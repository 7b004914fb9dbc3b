import { act, fireEvent, render, screen } from "@testing-library/react";
import { type ComponentType, Suspense } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CRASH_MESSAGE, ErrorBoundary } from "../app/ErrorBoundary";
import { deferred } from "../testing/deferred";
import { loadChunk } from "./chunks";
import { PAGE_LOAD_FAILED, lazyPage } from "./pages";

function Greeting({ name }: { name: string }) {
  return <p>안녕 {name}</p>;
}

// As in the frame: the window-level boundary around the top bar and the page.
const show = (Page: ComponentType<{ name: string }>) =>
  render(
    <ErrorBoundary>
      <nav aria-label="주 메뉴" />
      <Suspense fallback={<p>기다리는 중</p>}>
        <Page name="큐보" />
      </Suspense>
    </ErrorBoundary>,
  );

describe("lazyPage", () => {
  it("a page not fetched yet waits behind the fallback, then shows with its properties; its chunk loads once", async () => {
    const chunk = deferred<typeof Greeting>();
    const load = vi.fn(() => chunk.promise);
    const page = lazyPage(load);
    show(page.Page);
    expect(screen.getByText("기다리는 중")).toBeTruthy();
    void page.prefetch();
    await act(async () => chunk.resolve(Greeting));
    expect(screen.getByText("안녕 큐보")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("a page fetched ahead shows in its first render, without the fallback", async () => {
    const page = lazyPage(async () => Greeting);
    await page.prefetch();
    show(page.Page);
    expect(screen.getByText("안녕 큐보")).toBeTruthy();
    expect(screen.queryByText("기다리는 중")).toBeNull();
  });

  it("a failed fetch ahead is tried again when the page is shown; a chunk that fails then shows the page's own face, whose retry fetches it again", async () => {
    const answers = [false, false, true];
    const load = vi.fn(async () => {
      if (!answers.shift()) throw new TypeError("Importing a module script failed.");
      return Greeting;
    });
    const page = lazyPage(load);
    await expect(page.prefetch()).rejects.toThrow("Importing a module script failed.");
    show(page.Page);
    expect(await screen.findByText(PAGE_LOAD_FAILED)).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
    // The frame around the page stays: the window-level boundary was not reached.
    expect(screen.getByRole("navigation", { name: "주 메뉴" })).toBeTruthy();
    expect(screen.queryByText(CRASH_MESSAGE)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "다시 시도" }));
    expect(await screen.findByText("안녕 큐보")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(3);
    expect(screen.queryByText(PAGE_LOAD_FAILED)).toBeNull();
  });
});

// The interface's origin as the engine sees it: it answers each style sheet the page links, a sheet linked
// again after a failure included, from the files it holds now; the addresses asked are noted in order.
const ORIGIN = "quorvane-app://localhost";
function sheetServer() {
  const files = new Set<string>();
  const asked: string[] = [];
  const observer = new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (!(node instanceof HTMLLinkElement) || node.rel !== "stylesheet") continue;
        asked.push(node.href);
        const served = files.has(new URL(node.href).pathname);
        queueMicrotask(() => node.dispatchEvent(new Event(served ? "load" : "error")));
      }
    }
  });
  observer.observe(document.head, { childList: true });
  return { files, asked, stop: () => observer.disconnect() };
}
const linkedSheets = () =>
  [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].map((l) => new URL(l.href).pathname);

describe("a page with a style sheet of its own", () => {
  let server: ReturnType<typeof sheetServer>;
  beforeEach(() => {
    server = sheetServer();
    // The first paint's sheet is in the page already.
    const first = document.createElement("link");
    first.rel = "stylesheet";
    first.href = `${ORIGIN}/assets/client.css`;
    document.head.append(first);
    server.files.add("/assets/client.css");
  });
  afterEach(() => {
    server.stop();
    for (const link of document.head.querySelectorAll("link")) link.remove();
  });

  // As the build makes a page: its script and its sheets (addresses relative to the importing script: the first
  // paint's, one it shares with another page, its own), through the chunk loader. Each case names its own
  // sheets, since the loader keeps a sheet that arrived.
  const pageWithSheets = (name: string, shared: string) => {
    const script = vi.fn(async () => ({ Greeting }));
    const deps = ["./client.css", `./${shared}.css`, `./${name}.css`];
    const page = lazyPage(() => loadChunk(script, deps, `${ORIGIN}/assets/main.js`).then((m) => m.Greeting));
    return { page, script, own: `/assets/${name}.css`, shared: `/assets/${shared}.css` };
  };
  const asked = (path: string) => server.asked.filter((href) => new URL(href).pathname === path);

  it.each([
    ["while the page waits for it", false],
    ["during the fetch ahead", true],
  ])("a sheet that failed %s leaves the page's failure face; 다시 시도 asks it again and shows the page styled", async (_, ahead) => {
    const { page, script, own, shared } = pageWithSheets(ahead ? "ShopAhead" : "Shop", ahead ? "ItemsAhead" : "Items");
    if (ahead) await expect(page.prefetch()).rejects.toThrow("style sheet");

    show(page.Page);
    expect(await screen.findByText(PAGE_LOAD_FAILED)).toBeTruthy();
    expect(screen.queryByText("안녕 큐보")).toBeNull();
    expect(screen.getByRole("navigation", { name: "주 메뉴" })).toBeTruthy();
    // No failed sheet stays linked, and the first paint's sheet is not linked twice.
    expect(linkedSheets()).toEqual(["/assets/client.css"]);

    server.files.add(own).add(shared);
    fireEvent.click(screen.getByRole("button", { name: "다시 시도" }));
    expect(await screen.findByText("안녕 큐보")).toBeTruthy();
    expect(linkedSheets().sort()).toEqual(["/assets/client.css", shared, own].sort());
    // Each try asked the sheet again and imported the script again.
    expect(asked(own).length).toBe(ahead ? 3 : 2);
    expect(script).toHaveBeenCalledTimes(ahead ? 3 : 2);
  });

  it("a shared sheet that failed for one page is asked again by the next page that needs it; one that arrived is not", async () => {
    const shop = pageWithSheets("ShopNext", "ItemsNext");
    const inventory = pageWithSheets("InventoryNext", "ItemsNext");
    server.files.add(shop.own).add(inventory.own);
    await expect(shop.page.prefetch()).rejects.toThrow("style sheet");
    server.files.add(shop.shared);
    await inventory.page.prefetch();
    await shop.page.prefetch();
    show(shop.page.Page);
    expect(screen.getByText("안녕 큐보")).toBeTruthy();
    expect(asked(shop.shared).length).toBe(2);
    expect(asked(shop.own).length).toBe(1);
    expect(linkedSheets().sort()).toEqual(["/assets/InventoryNext.css", "/assets/ItemsNext.css", "/assets/ShopNext.css", "/assets/client.css"]);
  });
});
