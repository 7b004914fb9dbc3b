import { act, render, screen } from "@testing-library/react";
import { type ComponentType, Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { CRASH_MESSAGE, ErrorBoundary } from "../app/ErrorBoundary";
import { deferred } from "../testing/deferred";
import { lazyPage } from "./pages";

function Greeting({ name }: { name: string }) {
  return <p>안녕 {name}</p>;
}

const show = (Page: ComponentType<{ name: string }>) =>
  render(
    <ErrorBoundary>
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

  it("a failed fetch ahead is tried again when the page is shown; a chunk that fails while shown reaches the error boundary", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const answers = [false, false];
    const load = vi.fn(async () => {
      if (!answers.shift()) throw new Error("chunk missing");
      return Greeting;
    });
    const page = lazyPage(load);
    await expect(page.prefetch()).rejects.toThrow("chunk missing");
    show(page.Page);
    expect(await screen.findByText(CRASH_MESSAGE)).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
