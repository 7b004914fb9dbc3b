import { useSyncExternalStore } from "react";
import type { Store } from "./createStore";

/** The store's current state; the component renders again on every notification. */
export function useStore<S extends object>(store: Pick<Store<S>, "getState" | "subscribe">): S {
  return useSyncExternalStore(store.subscribe, store.getState, store.getState);
}
