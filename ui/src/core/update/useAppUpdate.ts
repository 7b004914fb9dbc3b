import { useCallback, useEffect, useRef, useState } from "react";
import { type UpdateOffer, type Updater, shellUpdater } from "./updater";

export type UpdateState =
  | { phase: "idle" }
  | { phase: "available"; version: string; notes: string }
  | { phase: "downloading"; version: string; downloaded: number; total?: number }
  | { phase: "ready"; version: string }
  | { phase: "error"; message: string };

export interface AppUpdate {
  state: UpdateState;
  checking: boolean;
  /** The last check failed or was refused: nothing is known about a newer version. */
  checkFailed: boolean;
  recheck: () => void;
  install: () => Promise<void>;
  dismiss: () => void;
}

export const INSTALL_FAILED = "업데이트 설치에 실패했습니다.";
const IDLE: UpdateState = Object.freeze({ phase: "idle" });

/**
 * The launcher's own update: checked once per signed-in period (enabled), installed on demand, then the
 * program restarts. A failed check is silent; a failed install ends in "error".
 */
export function useAppUpdate(enabled: boolean, updater: Updater = shellUpdater): AppUpdate {
  const [state, setState] = useState<UpdateState>(IDLE);
  const [checking, setChecking] = useState(false);
  const [checkFailed, setCheckFailed] = useState(false);
  const offer = useRef<UpdateOffer | null>(null);
  const phase = useRef<UpdateState["phase"]>("idle");
  phase.current = state.phase;
  const asked = useRef(false);
  const period = useRef(0); // raised whenever a signed-in period ends, so that its late answers are dropped
  const mounted = useRef(false);

  const publish = useCallback((next: UpdateState) => {
    if (mounted.current) setState(next);
  }, []);

  const check = useCallback(
    (ofPeriod: boolean) => {
      const started = period.current;
      setChecking(true);
      const settle = (found: UpdateOffer | null, failed: boolean) => {
        if (!mounted.current) return;
        setChecking(false);
        if (ofPeriod && started !== period.current) return;
        offer.current = found;
        setCheckFailed(failed);
        setState(found ? { phase: "available", version: found.version, notes: found.notes } : IDLE);
      };
      updater.check().then(
        (found) => settle(found ?? null, false),
        () => settle(null, true),
      );
    },
    [updater],
  );

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      period.current++;
      asked.current = false;
    };
  }, []);

  useEffect(() => {
    if (!enabled) {
      period.current++;
      asked.current = false;
      offer.current = null;
      setCheckFailed(false);
      setState(IDLE);
      return;
    }
    if (asked.current) return;
    asked.current = true;
    check(true);
  }, [enabled, check]);

  const install = useCallback(async () => {
    const current = offer.current;
    if (!current) return;
    const { version } = current;
    let downloaded = 0;
    let total: number | undefined;
    publish({ phase: "downloading", version, downloaded });
    try {
      await updater.install(current, (p) => {
        if (p.event === "Started") {
          // Every attempt of the shell's download starts with its own Started: a retried one counts anew.
          downloaded = 0;
          total = typeof p.contentLength === "number" ? p.contentLength : undefined;
          publish({ phase: "downloading", version, downloaded, total });
        } else if (p.event === "Progress") {
          downloaded += p.chunkLength;
          publish({ phase: "downloading", version, downloaded, total });
        } else if (p.event === "Finished") {
          publish({ phase: "ready", version });
        }
      });
      publish({ phase: "ready", version });
      await updater.restart();
    } catch (e) {
      publish({ phase: "error", message: e instanceof Error ? e.message : INSTALL_FAILED });
    }
  }, [updater, publish]);

  const dismiss = useCallback(() => publish(IDLE), [publish]);
  const recheck = useCallback(() => {
    if (phase.current !== "downloading" && phase.current !== "ready") check(false);
  }, [check]);

  return { state, checking, checkFailed, recheck, install, dismiss };
}
