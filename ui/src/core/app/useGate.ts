import { useCallback, useEffect, useRef, useState } from "react";
import { checkGate, fetchLauncherSurfaces } from "../ipc/client";

export type GateResult = Awaited<ReturnType<typeof checkGate>>;

/** The version gate, asked once per signed-in period (enabled) and again on refresh; null on failure. */
export function useGate(enabled: boolean): { result: GateResult | null; loading: boolean; refresh: () => void } {
  const [result, setResult] = useState<GateResult | null>(null);
  const [loading, setLoading] = useState(false);
  const asked = useRef(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const refresh = useCallback(() => {
    setLoading(true);
    checkGate().then(
      (r) => live.current && (setResult(r), setLoading(false)),
      () => live.current && (setResult(null), setLoading(false)),
    );
  }, []);
  useEffect(() => {
    if (!enabled) {
      asked.current = false;
      setResult(null);
      return;
    }
    if (asked.current) return;
    asked.current = true;
    refresh();
  }, [enabled, refresh]);
  return { result: enabled ? result : null, loading, refresh };
}

/** The optional surfaces ({rpg}), asked once per signed-in period; null while signed out or on failure. */
export function useSurfaces(enabled: boolean): { rpg: boolean } | null {
  const [surfaces, setSurfaces] = useState<{ rpg: boolean } | null>(null);
  const asked = useRef(false);
  useEffect(() => {
    if (!enabled) {
      asked.current = false;
      setSurfaces(null);
      return;
    }
    if (asked.current) return;
    asked.current = true;
    let live = true;
    fetchLauncherSurfaces().then(
      (s) => live && setSurfaces(s),
      () => live && setSurfaces(null),
    );
    return () => {
      live = false;
    };
  }, [enabled]);
  return enabled ? surfaces : null;
}
