import { createContext, type ReactNode, useContext, useEffect, useMemo, useRef } from "react";
import { accountAdapter, onIdentitySync } from "../ipc/client";
import { launcherStore } from "../launch/launcherStore";
import { useStore } from "../store/useStore";
import { bindViewerToAuth, viewerStore } from "../viewer/viewerStore";
import { AuthController, type AuthState } from "./controller";
import { takeEarlyWhoami } from "./earlyWhoami";

export interface AuthActions {
  bootstrap(): Promise<void>;
  refreshIdentity(): Promise<void>;
  doLogin(): Promise<void>;
  doLinkDiscord(): Promise<void>;
  doMsLogin(): Promise<void>;
  doSwitchAccount(): Promise<void>;
  doSwitchMsOnly(): Promise<void>;
  doLogout(): Promise<void>;
  doLogoutMs(): Promise<void>;
  doLogoutDiscord(): Promise<void>;
  clearDeviceCode(): void;
  cancelMsLogin(): Promise<void>;
}

const StateContext = createContext<AuthState | null>(null);
const ActionsContext = createContext<AuthActions | null>(null);
const ControllerContext = createContext<AuthController | null>(null);

function actionsOf(c: AuthController): AuthActions {
  return {
    bootstrap: () => c.transitionTo("refresh"),
    refreshIdentity: () => c.transitionTo("refresh"),
    doLogin: () => c.transitionTo("discord_login"),
    doLinkDiscord: () => c.transitionTo("discord_login"),
    doMsLogin: () => c.transitionTo("ms_login"),
    doSwitchAccount: () => c.transitionTo("switch_account"),
    doSwitchMsOnly: () => c.transitionTo("switch_ms_only"),
    doLogout: () => c.transitionTo("logout"),
    doLogoutMs: () => c.transitionTo("logout_ms"),
    doLogoutDiscord: () => c.transitionTo("logout_discord"),
    clearDeviceCode: () => c.clearDeviceCode(),
    cancelMsLogin: () => c.cancelMsLogin(),
  };
}

/** Owns the application's one account controller and wires it to the backend and the other stores. */
export function AuthProvider({ children, controller: given }: { children?: ReactNode; controller?: AuthController }) {
  const ref = useRef<AuthController | null>(null);
  if (!ref.current) ref.current = given ?? new AuthController(accountAdapter, takeEarlyWhoami());
  const controller = ref.current;
  const state = useStore(controller);
  const booted = useRef(false);

  useEffect(() => {
    if (booted.current) return;
    booted.current = true;
    void controller.transitionTo("refresh");
  }, [controller]);

  useEffect(() => {
    let off: (() => void) | null = null;
    let ended = false;
    onIdentitySync(() => void controller.transitionTo("sync_whitelist")).then(
      (u) => (ended ? u() : (off = u)),
      () => {},
    );
    const unbind = bindViewerToAuth(viewerStore, controller);
    return () => {
      ended = true;
      off?.();
      unbind();
      void launcherStore.destroy();
    };
  }, [controller]);

  const actions = useMemo(() => actionsOf(controller), [controller]);
  return (
    <ControllerContext.Provider value={controller}>
      <ActionsContext.Provider value={actions}>
        <StateContext.Provider value={state}>{children}</StateContext.Provider>
      </ActionsContext.Provider>
    </ControllerContext.Provider>
  );
}

export function useAuthState(): AuthState {
  const v = useContext(StateContext);
  if (!v) throw new Error("useAuthState 는 AuthProvider 안에서만 사용 가능합니다");
  return v;
}
export function useAuthActions(): AuthActions {
  const v = useContext(ActionsContext);
  if (!v) throw new Error("useAuthActions 는 AuthProvider 안에서만 사용 가능합니다");
  return v;
}
export function useAuthController(): AuthController {
  const v = useContext(ControllerContext);
  if (!v) throw new Error("useAuthController 는 AuthProvider 안에서만 사용 가능합니다");
  return v;
}
export function useAuth(): AuthState & AuthActions {
  return { ...useAuthState(), ...useAuthActions() };
}
