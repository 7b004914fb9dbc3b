import { useRef, useSyncExternalStore } from "react";
import type { Store } from "./createStore";

/** The store's current state; the component renders again on every notification. */
export function useStore<S extends object>(store: Pick<Store<S>, "getState" | "subscribe">): S {
  return useSyncExternalStore(store.subscribe, store.getState, store.getState);
}

/** Equal when both are the same value, or objects whose own members are the same values. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => Object.prototype.hasOwnProperty.call(b, k) && Object.is((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/**
 * A part of the store's state: the component renders again only when the part changes (compared by
 * `equal`, shallowly by default), so a busy member of the state that it does not read costs it nothing.
 */
export function useStoreSelect<S extends object, T>(
  store: Pick<Store<S>, "getState" | "subscribe">,
  select: (state: S) => T,
  equal: (a: T, b: T) => boolean = shallowEqual,
): T {
  const last = useRef<{ value: T } | null>(null);
  const snapshot = () => {
    const next = select(store.getState());
    if (last.current && equal(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  };
  return useSyncExternalStore(store.subscribe, snapshot, snapshot);
}
