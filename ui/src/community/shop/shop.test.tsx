import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { transport } from "../../core/ipc/transport";
import { viewerStore } from "../../core/viewer/viewerStore";
import { GoodsList } from "./GoodsList";
import { type Goods, categoryChips, deliveryBadge, goodsState, maxQuantity, purchaseSums } from "./goodsRules";
import { ShopPage } from "./ShopPage";
import { pendingCount, shownSegment, visibleSegments } from "./shopRules";

const goods = (over: Partial<Goods> = {}): Goods => ({
  id: "g1",
  name: "경험치 부스터",
  category: "weapon",
  pointsPrice: 300,
  stock: null,
  isActive: true,
  ...over,
});

describe("goods rules", () => {
  it.each([
    [{}, false, true],
    [{ stock: 0 }, true, false],
    [{ pointsPrice: null }, false, false],
    [{ isActive: false }, false, false],
    [{ stock: 3 }, false, true],
  ])("goods %o: sold out %s, buyable %s", (over, soldOut, buyable) => {
    expect(goodsState(goods(over))).toEqual({ soldOut, buyable });
  });

  it.each([
    [5, 5],
    [250, 99],
    [null, 99],
    [0, 1],
  ])("stock %o allows quantities up to %d", (stock, max) => {
    expect(maxQuantity(stock)).toBe(max);
  });

  it.each([
    [300, 3, 1000, { total: 900, after: 100, short: false }],
    [300, 4, 1000, { total: 1200, after: -200, short: true }],
    [300, 4, null, { total: 1200, after: null, short: false }], // unknown points never block
    [null, 2, 1000, { total: 0, after: 1000, short: false }],
  ])("price %o × %d with %o points", (price, quantity, points, sums) => {
    expect(purchaseSums(price, quantity, points)).toMatchObject(sums);
  });

  it("chips all goods, then each category in the order it first occurs; unknown ones read 기타", () => {
    const items = [goods({ category: "kit" }), goods({ category: "BOOST" }), goods({ category: "kit" }), goods({ category: "TITLE" })];
    expect(categoryChips(items).map((c) => [c.key, c.label, c.count])).toEqual([
      [null, "전체", 4],
      ["kit", "키트", 2],
      ["BOOST", "기타", 1],
      ["TITLE", "기타", 1],
    ]);
  });

  it.each([
    ["PENDING", { variant: "info", label: "지급 대기" }],
    ["CLAIMED", { variant: "ok", label: "수령 완료" }],
    ["REFUNDED", { variant: "default", label: "환불됨" }],
    ["LOST", { variant: "default", label: "LOST" }],
    [null, null],
  ])("delivery %o shows %o", (status, badge) => {
    expect(deliveryBadge(status)).toEqual(badge);
  });
});

describe("shop page rules", () => {
  it.each([
    [false, "auction", "items", 2],
    [false, "orders", "orders", 2],
    [true, "auction", "auction", 5],
    [true, "nothing", "items", 5],
  ])("rpg %s, chosen %s: shows %s among %d segments", (rpg, chosen, shown, count) => {
    expect(shownSegment(chosen, rpg)).toBe(shown);
    expect(visibleSegments(rpg)).toHaveLength(count);
  });

  it("counts the orders awaiting delivery", () => {
    const orders = ["PENDING", "DELIVERING", "MAILBOX", null, "DELIVERED"].map((deliveryStatus) => ({ deliveryStatus }));
    expect(pendingCount(orders)).toBe(2);
    expect(pendingCount(undefined)).toBe(0);
  });
});

describe("purchase flow", () => {
  afterEach(() => vi.restoreAllMocks());

  function deferred<T>() {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
    return { promise, resolve, reject };
  }

  it("sends one purchase per confirm, and after a price change shows the new price to confirm again", async () => {
    const purchases: { args: unknown; answer: ReturnType<typeof deferred> }[] = [];
    vi.spyOn(transport, "invoke").mockImplementation((async (command: string, args?: Record<string, unknown>) => {
      if (command === "purchase_shop_item") {
        const answer = deferred();
        purchases.push({ args, answer });
        return answer.promise;
      }
      if (command === "fetch_shop_items") return { items: [goods({ pointsPrice: 350 })] };
      throw new Error(command);
    }) as typeof transport.invoke);
    const onPurchased = vi.fn();
    const revalidate = vi.spyOn(viewerStore, "revalidate").mockResolvedValue();
    render(<GoodsList items={[goods()]} reload={() => {}} onPurchased={onPurchased} />);
    fireEvent.click(screen.getByLabelText("경험치 부스터 구매"));
    expect(screen.getByRole("dialog").textContent).toContain("300P / 개");
    const buy = screen.getByText("구매");
    fireEvent.click(buy);
    fireEvent.click(buy);
    expect(purchases).toHaveLength(1);
    expect(buy.textContent).toBe("구매 중…");
    expect((buy as HTMLButtonElement).disabled).toBe(true);

    await act(async () => purchases[0].answer.reject("가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요."));
    expect(screen.getByRole("alert").textContent).toBe("가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요.");
    expect(screen.getByRole("dialog").textContent).toContain("350P / 개");
    expect(purchases).toHaveLength(1); // nothing bought at the new price without the player
    expect(revalidate).not.toHaveBeenCalled();

    fireEvent.click(screen.getByText("구매"));
    expect(purchases[1].args).toEqual({ itemId: "g1", quantity: 1, expectedUnitPrice: 350 });
    await act(async () => purchases[1].answer.resolve({ itemName: "경험치 부스터", quantity: 1 }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("구매 완료 · 경험치 부스터 ×1");
    expect(onPurchased).toHaveBeenCalledTimes(1);
    // the viewer (the points balance and the next dialog's balance after) is read again at once
    expect(revalidate).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["without a price", { pointsPrice: null }],
    ["sold out", { stock: 0 }],
    ["no longer active", { isActive: false }],
  ])("goods re-read %s after a refused purchase cannot be confirmed; the grid is refreshed", async (_, now) => {
    const sent: unknown[] = [];
    vi.spyOn(transport, "invoke").mockImplementation((async (command: string, args?: Record<string, unknown>) => {
      if (command === "purchase_shop_item") {
        sent.push(args);
        throw "가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요.";
      }
      if (command === "fetch_shop_items") return { items: [goods(now)] };
      throw new Error(command);
    }) as typeof transport.invoke);
    const reload = vi.fn();
    render(<GoodsList items={[goods()]} reload={reload} />);
    fireEvent.click(screen.getByLabelText("경험치 부스터 구매"));
    await act(async () => void fireEvent.click(screen.getByText("구매")));
    expect(reload).toHaveBeenCalledTimes(1);
    const buy = screen.getByText("구매") as HTMLButtonElement;
    expect(buy.disabled).toBe(true);
    fireEvent.click(buy);
    expect(sent).toHaveLength(1);
  });

  it("shows the pending count and falls back to the goods without the rpg surface", async () => {
    vi.spyOn(transport, "listen").mockImplementation(async () => () => {});
    vi.spyOn(transport, "invoke").mockImplementation((async (command: string) => {
      if (command === "fetch_shop_orders")
        return { orders: [{ id: "o1", deliveryStatus: "PENDING" }, { id: "o2", deliveryStatus: "DELIVERING" }, { id: "o3", deliveryStatus: null }] };
      if (command === "fetch_shop_items") return { items: [] };
      return { available: false, version: null };
    }) as typeof transport.invoke);
    render(<ShopPage rpgOpen={false} initialSub="auction" />);
    await act(async () => {});
    expect(screen.getAllByRole("tab").map((t) => [t.textContent, t.getAttribute("aria-selected")])).toEqual([
      ["상품", "true"],
      ["구매 내역", "false"],
    ]);
    expect(screen.getByText("지급 대기 2")).toBeTruthy();
    expect(screen.getByText("등록된 상품이 없습니다")).toBeTruthy();
  });
});
