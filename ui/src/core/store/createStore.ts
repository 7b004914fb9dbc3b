// A small observable store: one state object, replaced as a whole on every change.

export type Listener<S> = (state: S) => void;

export interface Store<S extends object> {
  getState(): S;
  subscribe(listener: Listener<S>): () => void;
  /** A new state: the current members with the partial's laid over them. Always notifies. */
  setState(partial: Partial<S>): void;
  /** Takes `next` as the state and notifies, unless it is the object already held. */
  replace(next: S): void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<Listener<S>>();
  const notify = () => {
    for (const l of Array.from(listeners)) l(state);
  };
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    setState(partial) {
      state = { ...state, ...partial };
      notify();
    },
    replace(next) {
      if (next === state) return;
      state = next;
      notify();
    },
  };
}
