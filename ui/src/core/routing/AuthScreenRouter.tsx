import { AuthScreen } from "../signin/AuthScreen";
import { GateScreen } from "../update/GateScreen";
import type { AppUpdate } from "../update/useAppUpdate";
import type { DialogKind, FrameContext } from "./dialogKind";

export interface AuthScreenRouterProps {
  context: FrameContext;
  kind: DialogKind;
  appUpdate: AppUpdate;
  onRecheckGate: () => void;
}

/** The full-window screen of a full-window kind. */
export function AuthScreenRouter({ context, kind, appUpdate, onRecheckGate }: AuthScreenRouterProps) {
  switch (kind) {
    case "version_gate": {
      const gate = context.gate;
      if (gate?.status !== "force_update" && gate?.status !== "maintenance") return null;
      return <GateScreen result={gate} appUpdate={appUpdate} onRecheck={onRecheckGate} />;
    }
    case "login":
      return <AuthScreen step="login" />;
    case "login_waiting":
      return <AuthScreen step="waiting" />;
    case "device_code":
      return <AuthScreen step="device_code" />;
    default:
      return null;
  }
}
