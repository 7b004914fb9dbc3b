import { useEffect, useState } from "react";
import { useGate, useSurfaces } from "../app/useGate";
import { useAuthController, useAuthState } from "../auth/AuthProvider";
import { launcherStore } from "../launch/launcherStore";
import { EmptyState } from "../primitives/EmptyState";
import { AccountDialogRouter } from "../routing/AccountDialogRouter";
import { type FrameContext, selectDialogKind } from "../routing/dialogKind";
import { UpdateDialog } from "../routing/UpdateDialog";
import type { GateResult } from "../update/gate";
import { useAppUpdate } from "../update/useAppUpdate";
import { useDismissFlag } from "../update/useDismissFlag";
import { AppShell } from "./AppShell";
import type { Page } from "./tabs";

/** The top of the interface: the loading screen, a full-window screen or the frame, with its dialogs. */
export function App() {
  const authState = useAuthState();
  const controller = useAuthController();
  const kind = authState.core.kind;
  const signedIn = kind === "ready" || kind === "mismatch";
  const gate = useGate(signedIn);
  const surfaces = useSurfaces(signedIn);
  const appUpdate = useAppUpdate(signedIn);
  const mismatch = useDismissFlag();
  const banner = useDismissFlag();
  const [tab, setTab] = useState<Page>("play");

  useEffect(() => launcherStore.bindRelaunch(controller), [controller]);
  useEffect(() => {
    // Moment the first account answer is on screen, read by the start-up benchmark.
    if (kind !== "loading" && !document.documentElement.dataset.firstAnswerAt) {
      document.documentElement.dataset.firstAnswerAt = String(performance.timeOrigin + performance.now());
    }
  }, [kind]);

  if (kind === "loading") {
    return (
      <div className="lcr-screen-centered">
        <EmptyState mascotMood="thinking" message="불러오는 중…" live="polite" />
      </div>
    );
  }
  const context: FrameContext = {
    authState,
    gate: gate.result as GateResult | null,
    dismissed: { mismatch: mismatch.dismissed, banner: banner.dismissed },
  };
  const dialog = selectDialogKind(context);
  return (
    <>
      <AppShell
        context={context}
        kind={dialog}
        authState={authState}
        controller={controller}
        tab={tab}
        setTab={setTab}
        surfaces={surfaces}
        appUpdate={appUpdate}
        onRecheckGate={gate.refresh}
        bannerDismiss={banner.dismiss}
        onResolveMismatch={mismatch.reset}
      />
      <AccountDialogRouter context={context} kind={dialog} controller={controller} onDismissMismatch={mismatch.dismiss} />
      <UpdateDialog update={appUpdate} />
    </>
  );
}
