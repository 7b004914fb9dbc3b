import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { NETWORK_SENTENCE } from "../text/errorText";
import { LINK_HINT } from "../text/shared";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { Avatar, avatarCandidates, avatarSize } from "./Avatar";
import { Badge } from "./Badge";
import { Button } from "./Button";
import { Card } from "./Card";
import { copyText } from "./copyText";
import { Dialog } from "./Dialog";
import { EmptyState } from "./EmptyState";
import { ResourceFrame } from "./ResourceFrame";
import { type Resource, useResource } from "./useResource";

type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void };
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("useResource", () => {
  function probe(loader: () => Promise<string>, options: Parameters<typeof useResource<string>>[1] = {}) {
    const seen: { current: Resource<string> | null } = { current: null };
    function View({ dep }: { dep: number }) {
      seen.current = useResource(loader, { ...options, deps: [dep] });
      return null;
    }
    const r = render(<View dep={0} />);
    return { seen, rerender: (dep: number) => r.rerender(<View dep={dep} />), unmount: r.unmount };
  }

  it("drops an answer that comes after a newer load began or after unmounting", async () => {
    const loads: Deferred<string>[] = [];
    const { seen, rerender, unmount } = probe(() => {
      const d = deferred<string>();
      loads.push(d);
      return d.promise;
    });
    rerender(1);
    await act(async () => loads[1].resolve("새 값"));
    await act(async () => loads[0].resolve("옛 값"));
    expect(seen.current).toMatchObject({ phase: "ready", data: "새 값" });
    act(() => seen.current!.reload());
    expect(seen.current).toMatchObject({ phase: "loading", data: "새 값" }); // data kept while reloading
    await act(async () => loads[2].resolve("셋째 값"));
    act(() => seen.current!.refresh());
    expect(seen.current).toMatchObject({ phase: "ready", data: "셋째 값" }); // no loading face on a refresh
    await act(async () => loads[3].reject("500 Internal Server Error"));
    expect(seen.current!.phase).toBe("error"); // a failed refresh shows its failure like any load
    act(() => seen.current!.refresh());
    expect(seen.current!.phase).toBe("loading"); // from the error face a refresh has nothing to keep
    unmount();
    await act(async () => loads[4].resolve("늦은 값"));
    expect(seen.current!.data).toBe("셋째 값");
  });

  it.each([
    ["LAUNCHER_TOKEN_MISSING: 런처 토큰 없음", "needs-link", null],
    ["연결 실패 (connection failed)", "error", { message: NETWORK_SENTENCE }],
    ["500 Internal Server Error", "error", { message: "상점을 불러오지 못했습니다." }],
  ])("a failure %o gives %s", async (failure, phase, error) => {
    const { seen } = probe(() => Promise.reject(failure), { errorFallback: "상점을 불러오지 못했습니다." });
    await act(async () => {});
    expect(seen.current).toMatchObject({ phase, error });
  });

  it("takes the phase from the classifier", async () => {
    const { seen } = probe(() => Promise.resolve(""), { classify: (d) => (d === "" ? "empty" : "ready") });
    await act(async () => {});
    expect(seen.current!.phase).toBe("empty");
  });
});

describe("ResourceFrame", () => {
  it("shows the face of each phase", () => {
    const retry = vi.fn();
    const { container, rerender } = render(<ResourceFrame phase="loading" />);
    expect(screen.getByRole("status").textContent).toBe("불러오는 중…");
    rerender(<ResourceFrame phase="loading" loadingSlot={null} />);
    expect(container.innerHTML).toBe("");
    rerender(<ResourceFrame phase="needs-link" />);
    expect(container.textContent).toContain("마인크래프트 계정 연동 후 이용할 수 있습니다.");
    expect(container.textContent).toContain(LINK_HINT);
    rerender(<ResourceFrame phase="error" error={{ message: "서버 오류" }} onRetry={retry} />);
    expect(screen.getByRole("alert").textContent).toContain("정보를 불러오지 못했습니다.서버 오류");
    fireEvent.click(screen.getByText("다시 시도"));
    expect(retry).toHaveBeenCalledTimes(1);
    rerender(
      <ResourceFrame phase="empty">
        <i>목록</i>
      </ResourceFrame>,
    );
    expect(container.innerHTML).toBe("<i>목록</i>");
  });
});

describe("EmptyState", () => {
  it("picks the message and lays out its parts in order", () => {
    const { container, rerender } = render(<EmptyState />);
    expect(container.textContent).toBe("데이터가 없습니다.");
    rerender(<EmptyState subject="상점" variant="card" />);
    expect(container.querySelector(".lcr-empty-card-message")!.textContent).toBe(
      "상점를 불러올 수 없습니다. 잠시 후 다시 시도해주세요.",
    );
    rerender(<EmptyState variant="centered" icon="★" title="제목" message="본문" subMessage="덧붙임" action="동작" live="polite" />);
    const block = container.firstElementChild!;
    expect(block.getAttribute("role")).toBe("status");
    expect(Array.from(block.children, (c) => c.className)).toEqual([
      "lcr-empty-centered-icon",
      "lcr-empty-centered-title",
      "lcr-empty-centered-message",
      "lcr-empty-centered-sub",
      "lcr-empty-centered-action",
    ]);
    rerender(<EmptyState variant="inline" title="안 보임" message="한 줄" subMessage="작게" />);
    expect(container.innerHTML).toBe('<p class="lcr-empty-inline">한 줄<span class="lcr-empty-inline-sub">작게</span></p>');
  });
});

describe("class names", () => {
  it("of buttons, cards and badges", () => {
    const { container } = render(
      <>
        <Button>a</Button>
        <Button variant="primary" size="sm" block className="x">
          b
        </Button>
        <Button variant="danger" size="lg" disabled>
          c
        </Button>
        <Card interactive selected className="y" data-id="7" />
        <Badge>d</Badge>
        <Badge variant="warn">e</Badge>
      </>,
    );
    const classes = Array.from(container.children, (e) => e.className);
    expect(classes).toEqual([
      "btn",
      "btn btn--primary btn--sm btn--block x",
      "btn btn--danger btn--lg",
      "card card--interactive card--selected y",
      "badge",
      "badge badge--warn",
    ]);
    expect((container.children[2] as HTMLButtonElement).disabled).toBe(true);
    expect(container.children[3].getAttribute("data-id")).toBe("7");
  });
});

describe("Avatar", () => {
  it.each([
    [60, 64],
    [68, 128],
    [16, 16],
    [1, 16],
    [5000, 4096],
    [0, 128],
    [-4, 128],
    [Number.NaN, 128],
    [undefined, 128],
  ])("size %s asks %d", (requested, asked) => expect(avatarSize(requested)).toBe(asked));

  it("tries the guild avatar, then the own one, then shows the initial", () => {
    const source = { discordId: "42", avatar: "abc", guildAvatar: "a_def", avatarGuildId: "7" };
    expect(avatarCandidates(source, 64)).toEqual([
      "https://cdn.discordapp.com/guilds/7/users/42/avatars/a_def.gif?size=64",
      "https://cdn.discordapp.com/avatars/42/abc.webp?size=64",
    ]);
    expect(avatarCandidates({ discordId: "42", guildAvatar: "g" }, 64)).toEqual([]);
    const { container, rerender } = render(<Avatar source={source} name="  steve" size={60} />);
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector("img")!.getAttribute("src")).toContain("/avatars/42/abc.webp");
    fireEvent.error(container.querySelector("img")!);
    expect(container.textContent).toBe("S");
    // A new source starts again at its first image.
    rerender(<Avatar source={{ discordId: "43", avatar: "x" }} name="  steve" size={60} />);
    expect(container.querySelector("img")!.getAttribute("src")).toContain("/avatars/43/x.webp");
    rerender(<Avatar name="   " />);
    expect(container.textContent).toBe("?");
  });
});

describe("Dialog", () => {
  it("closes on Escape, and on the overlay only when asked; the topmost dialog alone takes keys", () => {
    const outer = vi.fn();
    const inner = vi.fn();
    const { container, rerender } = render(
      <>
        <Dialog onClose={outer} labelledBy="t">
          <h2 id="t">제목</h2>
        </Dialog>
        <Dialog onClose={inner} dismissOnOverlayClick>
          <button>확인</button>
        </Dialog>
      </>,
    );
    const [first, second] = Array.from(container.querySelectorAll<HTMLElement>(".lcr-overlay"));
    const dialog = first.querySelector("[role=dialog]")!;
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-labelledby")).toBe("t");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
    fireEvent.click(second.querySelector("button")!);
    fireEvent.click(first);
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
    fireEvent.click(second);
    expect(inner).toHaveBeenCalledTimes(2);
    rerender(
      <Dialog onClose={outer} labelledBy="t">
        <h2 id="t">제목</h2>
      </Dialog>,
    );
    fireEvent.keyDown(document, { key: "Escape" });
    expect(outer).toHaveBeenCalledTimes(1);
  });

  // The engine fires the click on the common ancestor of the press and the release: the overlay whenever
  // either is inside the dialog.
  it.each<[string, "text" | "overlay", "text" | "overlay", number]>([
    ["pressed on the name, released past the dialog's edge", "text", "overlay", 0],
    ["pressed on the overlay, released over the name", "overlay", "text", 0],
    ["pressed and released on the overlay", "overlay", "overlay", 1],
  ])("an overlay click %s: the dialog closes only after a press and a release on the overlay", (_, press, release, closes) => {
    const close = vi.fn();
    const { container } = render(
      <Dialog onClose={close} dismissOnOverlayClick>
        <p>QvSteve</p>
      </Dialog>,
    );
    const overlay = container.querySelector<HTMLElement>(".lcr-overlay")!;
    const at = (where: "text" | "overlay") => (where === "text" ? screen.getByText("QvSteve") : overlay);
    fireEvent.mouseDown(at(press));
    fireEvent.mouseUp(at(release));
    fireEvent.click(overlay);
    expect(close).toHaveBeenCalledTimes(closes);
    // What one press left behind does not decide the next.
    fireEvent.mouseDown(overlay);
    fireEvent.mouseUp(overlay);
    fireEvent.click(overlay);
    expect(close).toHaveBeenCalledTimes(closes + 1);
  });

  it("holds the focus as soon as it is in the page: a key pressed then reaches its button, not the page behind", async () => {
    // As in the program, the dialog comes with an update from outside any input event (an answer of the
    // backend), outside the test helpers that flush every effect at once.
    const flag = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const actEnvironment = flag.IS_REACT_ACT_ENVIRONMENT;
    flag.IS_REACT_ACT_ENVIRONMENT = false;
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    try {
      const behind = document.body.appendChild(document.createElement("button"));
      behind.textContent = "게임 시작";
      behind.focus();
      const focusWhenShown = new Promise<string | undefined>((resolve) => {
        const seen = new MutationObserver(() => {
          if (!host.querySelector("[role=dialog]")) return;
          seen.disconnect();
          resolve(document.activeElement?.textContent ?? undefined);
        });
        seen.observe(host, { childList: true, subtree: true });
      });
      root.render(
        <Dialog onClose={() => {}}>
          <button>QvSteve로 변경</button>
        </Dialog>,
      );
      expect(await focusWhenShown).toBe("QvSteve로 변경");
      behind.remove();
    } finally {
      root.unmount();
      host.remove();
      flag.IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });

  it("gives the focus back when it closes", () => {
    function Host() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>열기</button>
          {open && (
            <Dialog onClose={() => setOpen(false)}>
              <p>내용</p>
            </Dialog>
          )}
        </>
      );
    }
    render(<Host />);
    const opener = screen.getByText("열기");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement?.getAttribute("role")).toBe("dialog");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(document.activeElement).toBe(opener);
  });
});

describe("copyText", () => {
  const clipboard = Object.getOwnPropertyDescriptor(navigator, "clipboard");
  afterEach(() => {
    if (clipboard) Object.defineProperty(navigator, "clipboard", clipboard);
    else delete (navigator as { clipboard?: unknown }).clipboard;
    delete (document as { execCommand?: unknown }).execCommand;
  });
  const setClipboard = (value: unknown) => Object.defineProperty(navigator, "clipboard", { value, configurable: true });

  it("uses the clipboard interface, then the copy command, and answers false without either", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    await expect(copyText("a")).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith("a");

    setClipboard({ writeText: vi.fn().mockRejectedValue(new Error("denied")) });
    const exec = vi.fn(() => true);
    Object.defineProperty(document, "execCommand", { value: exec, configurable: true });
    await expect(copyText("b")).resolves.toBe(true);
    expect(exec).toHaveBeenCalledWith("copy");
    expect(document.querySelector("textarea")).toBeNull();

    Object.defineProperty(document, "execCommand", {
      value: () => {
        throw new Error("no");
      },
      configurable: true,
    });
    await expect(copyText("c")).resolves.toBe(false);
    setClipboard(undefined);
    delete (document as { execCommand?: unknown }).execCommand;
    await expect(copyText("d")).resolves.toBe(false);
  });
});

describe("ErrorBoundary", () => {
  it("shows a reload button instead of a blank window when a render fails", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Broken(): never {
      throw new RangeError("Invalid time value");
    }
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toContain("화면을 그리는 중 문제가 생겼습니다.");
    expect(screen.getByText("다시 불러오기").tagName).toBe("BUTTON");
  });
});
