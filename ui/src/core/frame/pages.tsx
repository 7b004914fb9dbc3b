import { type ComponentType, useReducer } from "react";
import { ResourceFrame } from "../primitives/ResourceFrame";

export const PAGE_LOAD_FAILED = "화면을 불러오지 못했습니다.";

/**
 * A page whose code is a chunk of its own, kept out of the first bundle. `prefetch` starts loading the chunk
 * (once; a failed fetch ahead is tried again by the next call). The page suspends until its chunk has arrived
 * and from then on renders at once, so a page fetched ahead shows without a fallback frame. A chunk whose
 * script or style sheet fails while the page waits for it leaves the page with its own failure face, in the
 * frame; its "다시 시도" fetches the chunk again, script and sheets (see chunks.ts).
 */
export interface LazyPage<P extends object> {
  Page: ComponentType<P>;
  prefetch: () => Promise<void>;
}

export function lazyPage<P extends object>(load: () => Promise<ComponentType<P>>): LazyPage<P> {
  let loaded: ComponentType<P> | null = null;
  let failed = false;
  let pending: Promise<void> | null = null;
  let shown: Promise<void> | null = null;
  const prefetch = () =>
    (pending ??= load().then(
      (component) => {
        loaded = component;
      },
      (error: unknown) => {
        pending = null;
        throw error;
      },
    ));
  function Page(props: P) {
    const [, tryAgain] = useReducer((attempt: number) => attempt + 1, 0);
    if (loaded) {
      const Loaded = loaded;
      return <Loaded {...props} />;
    }
    if (failed) {
      const retry = () => {
        failed = false;
        shown = null;
        tryAgain();
      };
      return <ResourceFrame phase="error" errorMessage={PAGE_LOAD_FAILED} onRetry={retry} />;
    }
    // Suspends the way a lazy component does, until the chunk has arrived or failed.
    throw (shown ??= prefetch().catch(() => {
      failed = true;
    }));
  }
  return { Page, prefetch };
}

export const shopPage = lazyPage(() => import("../../community/shop/ShopPage").then((m) => m.ShopPage));
export const inventoryPage = lazyPage(() => import("../../community/inventory/InventoryPage").then((m) => m.InventoryPage));
export const characterPage = lazyPage(() => import("../../community/character/CharacterPage").then((m) => m.CharacterPage));
export const settingsPage = lazyPage(() => import("../settings/SettingsPage").then((m) => m.SettingsPage));
export const accountPage = lazyPage(() => import("../account/AccountPage").then((m) => m.AccountPage));

const later = [shopPage, inventoryPage, characterPage, settingsPage, accountPage];

/** Fetches every page that is not in the first bundle; settles when all have arrived or failed. */
export function prefetchPages(): Promise<void> {
  return Promise.allSettled(later.map((page) => page.prefetch())).then(() => {});
}

/** Fetches every page that is not in the first bundle once the current frame has been painted. */
export function prefetchPagesAfterPaint(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  // The animation frame callback runs just before the next paint; the timer after it.
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(() => void prefetchPages(), 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}
