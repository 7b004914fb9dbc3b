import { useCallback, useMemo } from "react";
import { useAuthController, useAuthState } from "../auth/AuthProvider";
import { selectError, selectIdentity, selectKind } from "../auth/controller";
import { clearPreconditionFailedCache } from "../ipc/client";
import { launcherStore, useLauncherSelect, withoutLogs } from "../launch/launcherStore";
import { Cta } from "./Cta";
import { DeliveryCard } from "./DeliveryCard";
import { derivePlayView, type GateAnswer } from "./derivePlayView";
import { LogDrawer } from "./LogDrawer";
import { MoreMenu } from "./MoreMenu";
import { NewsCard } from "./NewsCard";
import { PlayStage } from "./PlayStage";
import { ProfilePicker } from "./ProfilePicker";
import { useProfileChoice } from "./useProfileChoice";

export interface PlayPageProps {
  gate: GateAnswer | null;
  onNavigateToAccount: () => void;
  onOpenOrders: () => void;
  logOpen: boolean;
  onLogOpenChange: (open: boolean) => void;
}

/** The launcher's home tab: the stage with the call to action, the cards and the launch log. */
export function PlayPage({ gate, onNavigateToAccount, onOpenOrders, logOpen, onLogOpenChange }: PlayPageProps) {
  const auth = useAuthState();
  const controller = useAuthController();
  // The log is read by the drawer alone: a flood of lines does not draw the stage and the cards again.
  const launch = useLauncherSelect(withoutLogs);
  const choice = useProfileChoice(launch.selected, launcherStore.select);

  const view = useMemo(
    () =>
      derivePlayView({
        authKind: selectKind(auth),
        identity: selectIdentity(auth),
        authError: selectError(auth),
        gate,
        ui: launch.ui,
        step: launch.step,
        fraction: launch.progress,
        stepStarted: launch.stepStarted,
        runningSince: launch.runningSince,
        error: launch.error,
        stateDetail: launch.progressLabel,
        profileReady: choice.current !== null,
      }),
    [auth, gate, launch, choice.current],
  );

  // A failed precondition is shown by the account screens; the start itself reports nothing more.
  const start = useCallback(() => void launcherStore.start(controller).catch(() => {}), [controller]);
  const retry = useCallback(() => {
    void clearPreconditionFailedCache()
      .catch(() => {})
      .then(() => launcherStore.start(controller))
      .catch(() => {});
  }, [controller]);
  const openLog = useCallback(() => onLogOpenChange(true), [onLogOpenChange]);

  const side = (
    <>
      <ProfilePicker
        phase={choice.phase}
        profiles={choice.profiles}
        selected={launch.selected}
        enabled={view.aside === "more" || view.row === "play_error"}
        onSelect={launcherStore.select}
        onReload={choice.reload}
      />
      {view.aside === "more" && <MoreMenu profile={launch.selected} onOpenLog={openLog} />}
      {view.aside === "log" && (
        <button type="button" className="dark lcr-cta-side lcr-cta-side--text" aria-expanded={logOpen} onClick={openLog}>
          실행 로그
        </button>
      )}
    </>
  );

  return (
    <div className="lcr-play">
      <PlayStage
        title={choice.current?.displayName ?? "Quorvane"}
        version={choice.current?.mcVersion}
        stageChips={view.stageChips}
        dimmed={view.dimStage}
      >
        <Cta
          main={view.main}
          side={side}
          actions={{ onStart: start, onRetry: retry, onResolveMismatch: onNavigateToAccount, hasProfile: choice.current !== null }}
        />
      </PlayStage>
      <div className="lcr-play-below">
        <NewsCard />
        <DeliveryCard onOpenOrders={onOpenOrders} />
      </div>
      <LaunchLogDrawer open={logOpen} onClose={() => onLogOpenChange(false)} profile={launch.selected} />
    </div>
  );
}

function LaunchLogDrawer(props: { open: boolean; onClose: () => void; profile: string | null }) {
  const logs = useLauncherSelect((s) => s.logs);
  return <LogDrawer {...props} logs={logs} />;
}
