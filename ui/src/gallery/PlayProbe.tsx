// The Play page on its own (gallery.html#play), inside the account provider, and the launch log drawer
// alone (gallery.html#log-drawer), for the real-engine checks and the log flood measurement.
import { useState } from "react";
import { AuthProvider } from "../core/auth/AuthProvider";
import { useLauncher } from "../core/launch/launcherStore";
import { LogDrawer } from "../core/play/LogDrawer";
import { PlayPage } from "../core/play/PlayPage";

export function PlayProbe() {
  const [logOpen, setLogOpen] = useState(false);
  return (
    <AuthProvider>
      <main className="lcr-main">
        <PlayPage gate={null} onNavigateToAccount={() => {}} onOpenOrders={() => {}} logOpen={logOpen} onLogOpenChange={setLogOpen} />
      </main>
    </AuthProvider>
  );
}

export function LogDrawerProbe() {
  const { logs, selected } = useLauncher();
  return <LogDrawer open onClose={() => {}} logs={logs} profile={selected} />;
}
