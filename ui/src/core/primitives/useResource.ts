import { type DependencyList, useCallback, useEffect, useRef, useState } from "react";
import { isTokenMissing } from "../ipc/client";
import { toErrorText } from "../text/errorText";

export type ResourcePhase = "loading" | "ready" | "error" | "needs-link" | (string & {});

export interface ResourceOptions<T> {
  classify?: (data: T) => ResourcePhase;
  errorFallback?: string;
  deps?: DependencyList;
}

export interface Resource<T> {
  phase: ResourcePhase;
  data: T | null;
  error: { message: string } | null;
  reload: () => void;
  /** Loads again without the loading face while data is shown, so the view and its own state stay. */
  refresh: () => void;
}

/** Loads a view's data: on mount, when a dependency changes and on reload; late answers are dropped. */
export function useResource<T>(loader: () => Promise<T>, options: ResourceOptions<T> = {}): Resource<T> {
  const [state, setState] = useState<Omit<Resource<T>, "reload" | "refresh">>({ phase: "loading", data: null, error: null });
  const latest = useRef({ loader, classify: options.classify, errorFallback: options.errorFallback });
  latest.current = { loader, classify: options.classify, errorFallback: options.errorFallback };
  const counter = useRef(0);

  const load = useCallback((quiet = false) => {
    const mine = ++counter.current;
    setState((s) => (quiet && s.data !== null && s.phase !== "error" ? s : { ...s, phase: "loading", error: null }));
    let pending: Promise<T>;
    try {
      pending = latest.current.loader();
    } catch (e) {
      pending = Promise.reject(e);
    }
    pending.then(
      (data) => {
        if (counter.current !== mine) return;
        const phase = latest.current.classify ? latest.current.classify(data) : "ready";
        setState({ phase, data, error: null });
      },
      (failure: unknown) => {
        if (counter.current !== mine) return;
        if (isTokenMissing(failure)) setState((s) => ({ ...s, phase: "needs-link", error: null }));
        else setState((s) => ({ ...s, phase: "error", error: toErrorText(failure, latest.current.errorFallback) }));
      },
    );
  }, []);

  useEffect(() => {
    load();
    return () => {
      counter.current++;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, options.deps ?? []);

  const reload = useCallback(() => load(false), [load]);
  const refresh = useCallback(() => load(true), [load]);
  return { ...state, reload, refresh };
}
