import { useCallback, useEffect, useRef, useState } from "react";
import { checkGate, fetchLauncherSurfaces } from "../ipc/client";

export type GateResult = Awaited<ReturnType<typeof checkGate>>;

/**
 * The asks of one hook: each ask gets a number, and only the answer to the latest ask is taken. Signing
 * out counts as an ask of its own, so an answer from an earlier signed-in period is dropped. `active`
 * holds whether this signed-in period has asked already: the strict mode runs every effect twice, and a
 * period asks once.
 */
function useAsks() {
  const latest = useRef(0);
  const mounted = useRef(false);
  const active = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const ask = useCallback(() => {
    const id = ++latest.current;
    return () => mounted.current && latest.current === id;
  }, []);
  return { ask, active };
}

/** The version gate, asked once per signed-in period (enabled) and again on refresh; null on failure. */
export function useGate(enabled: boolean): { result: GateResult | null; loading: boolean; refresh: () => void } {
  const [result, setResult] = useState<GateResult | null>(null);
  const [loading, setLoading] = useState(false);
  const { ask, active } = useAsks();
  const refresh = useCallback(() => {
    const current = ask();
    setLoading(true);
    checkGate().then(
      (r) => current() && (setResult(r), setLoading(false)),
      () => current() && (setResult(null), setLoading(false)),
    );
  }, [ask]);
  useEffect(() => {
    if (!enabled) {
      if (active.current) ask();
      active.current = false;
      setResult(null);
      setLoading(false);
      return;
    }
    if (active.current) return;
    active.current = true;
    refresh();
  }, [enabled, refresh, ask, active]);
  return { result: enabled ? result : null, loading, refresh };
}

/** The optional surfaces ({rpg}), asked once per signed-in period; null while signed out or on failure. */
export function useSurfaces(enabled: boolean): { rpg: boolean } | null {
  const [surfaces, setSurfaces] = useState<{ rpg: boolean } | null>(null);
  const { ask, active } = useAsks();
  useEffect(() => {
    if (!enabled) {
      if (active.current) ask();
      active.current = false;
      setSurfaces(null);
      return;
    }
    if (active.current) return;
    active.current = true;
    const current = ask();
    fetchLauncherSurfaces().then(
      (s) => current() && setSurfaces(s),
      () => current() && setSurfaces(null),
    );
  }, [enabled, ask, active]);
  return enabled ? surfaces : null;
}
