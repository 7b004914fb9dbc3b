// The launcher's start page before it had its frame: the settings, printed. Test builds keep it as the
// reference of the first-paint benchmark (bench/ui), which loads it beside the real start page.
import "../styles/index.css";
import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { ErrorBoundary } from "../core/app/ErrorBoundary";
import { AuthProvider } from "../core/auth/AuthProvider";
import { FirstShownMark } from "../core/frame/FirstShownMark";
import { getSettings } from "../core/ipc/client";

type Loaded = { phase: "loading" } | { phase: "ready"; settings: unknown } | { phase: "error"; text: string };

function App() {
  const [state, setState] = useState<Loaded>({ phase: "loading" });
  useEffect(() => {
    let live = true;
    getSettings().then(
      (settings) => {
        document.documentElement.dataset.firstAnswerAt = String(performance.timeOrigin + performance.now());
        if (live) setState({ phase: "ready", settings });
      },
      (e: unknown) => live && setState({ phase: "error", text: typeof e === "string" ? e : String(e) }),
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <main className="lcr-main">
      <h1 className="lcr-page-title">Quorvane 런처</h1>
      {state.phase === "loading" && <p>설정을 불러오는 중…</p>}
      {state.phase === "ready" && (
        <>
          <FirstShownMark name="playShownAt" />
          <pre id="settings">{JSON.stringify(state.settings, null, 2)}</pre>
        </>
      )}
      {state.phase === "error" && <p role="alert">{state.text}</p>}
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <AuthProvider>
        <App />
      </AuthProvider>
    </ErrorBoundary>
  </StrictMode>,
);
