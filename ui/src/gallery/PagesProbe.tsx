// The settings and account pages on their own (gallery.html#pages), inside the account provider, with a
// stand-in for the frame's updater and mismatch flag.
import { useState } from "react";
import { AccountPage } from "../core/account";
import { AuthProvider } from "../core/auth/AuthProvider";
import { Button } from "../core/primitives/Button";
import { SettingsPage } from "../core/settings";

export function PagesProbe() {
  const [page, setPage] = useState<"settings" | "account">("settings");
  const [said, setSaid] = useState("");
  const update = { state: { phase: "idle" }, checking: false, recheck: () => setSaid("recheck"), install: () => setSaid("install") };
  return (
    <AuthProvider>
      <div className="lcr-row" style={{ padding: 8 }}>
        <Button id="show-settings" size="sm" onClick={() => setPage("settings")}>설정</Button>
        <Button id="show-account" size="sm" onClick={() => setPage("account")}>계정</Button>
        <output id="probe-said">{said}</output>
      </div>
      <main className="lcr-main">
        {page === "settings" ? (
          <SettingsPage appUpdate={update} gate={null} onOpenLog={() => setSaid("log")} />
        ) : (
          <AccountPage onResolveMismatch={() => setSaid("resolve")} />
        )}
      </main>
    </AuthProvider>
  );
}
