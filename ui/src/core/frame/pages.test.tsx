import { act, fireEvent, render, screen } from "@testing-library/react";
import { type ComponentType, Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { CRASH_MESSAGE, ErrorBoundary } from "../app/ErrorBoundary";
import { deferred } from "../testing/deferred";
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
