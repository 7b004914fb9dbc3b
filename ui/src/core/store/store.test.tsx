import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createStore } from "./createStore";
import { useStore, useStoreSelect } from "./useStore";

describe("createStore", () => {
  it("setState lays the partial over a new object and always notifies", () => {
    const store = createStore({ a: 1, b: 2 });
    const first = store.getState();
    const seen: unknown[] = [];
    store.subscribe((s) => seen.push(s));
    store.setState({});
    store.setState({ b: 3 });
    expect(seen).toHaveLength(2);
    expect(seen[0]).not.toBe(first);
    expect(seen[0]).toEqual({ a: 1, b: 2 });
    expect(store.getState()).toEqual({ a: 1, b: 3 });
    expect(first).toEqual({ a: 1, b: 2 });
  });

  it("replace notifies only for another object", () => {
    const store = createStore({ n: 0 });
    const listener = vi.fn();
    store.subscribe(listener);
    store.replace(store.getState());
    expect(listener).not.toHaveBeenCalled();
    const equal = { n: 0 };
    store.replace(equal);
    expect(listener).toHaveBeenCalledWith(equal);
  });

  it("calls each listener once, in first-added order, and not after it unsubscribed", () => {
    const store = createStore({ n: 0 });
    const order: string[] = [];
    const a = () => order.push("a");
    const b = () => order.push("b");
    store.subscribe(a);
    const offB = store.subscribe(b);
    store.subscribe(a);
    store.setState({ n: 1 });
    offB();
    store.setState({ n: 2 });
    expect(order).toEqual(["a", "b", "a"]);
  });
});

describe("useStore", () => {
  it("renders the current state, a change made before subscribing included, and follows later ones", () => {
    const store = createStore({ text: "처음" });
    function View() {
      return <p>{useStore(store).text}</p>;
    }
    const { container, unmount } = render(<View />);
    expect(container.textContent).toBe("처음");
    act(() => store.setState({ text: "다음" }));
    expect(container.textContent).toBe("다음");
    unmount();
    store.setState({ text: "끝" }); // no listener left behind
  });
});

describe("useStoreSelect", () => {
  it("renders again only when the selected part changes, an object part compared member by member", () => {
    const store = createStore({ ui: "idle", since: 0, logs: [] as string[] });
    const renders = { ui: 0, status: 0 };
    function Ui() {
      renders.ui++;
      return <p>{useStoreSelect(store, (s) => s.ui)}</p>;
    }
    function Status() {
      renders.status++;
      const { ui, since } = useStoreSelect(store, ({ logs: _logs, ...rest }) => rest);
      return <p>{`${ui} ${since}`}</p>;
    }
    const { container } = render(<><Ui /><Status /></>);
    act(() => store.setState({ logs: ["a"] }));
    act(() => store.setState({ logs: ["a", "b"] }));
    expect(renders).toEqual({ ui: 1, status: 1 });
    act(() => store.setState({ since: 5 }));
    expect(renders).toEqual({ ui: 1, status: 2 });
    act(() => store.setState({ ui: "running" }));
    expect(renders).toEqual({ ui: 2, status: 3 });
    expect(container.textContent).toBe("runningrunning 5");
  });
});
