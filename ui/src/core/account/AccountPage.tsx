import { useEffect, useRef, useState } from "react";
import { useAuthController, useAuthState } from "../auth/AuthProvider";
import { selectError, selectIdentity } from "../auth/controller";
import { Button } from "../primitives/Button";
import { toErrorText } from "../text/errorText";
import { useViewer, viewerStore } from "../viewer/viewerStore";
import { AccountHeader } from "./AccountHeader";
import { ACCOUNT_ERROR_FALLBACK, viewerName } from "./accountRules";
import { ConnectionsTable } from "./ConnectionsTable";

/**
 * The player's account: the community member, the three connections with their actions, and a refresh and
 * a full logout. Every action goes through the account controller; nothing shows without an identity.
 */
export function AccountPage({ onResolveMismatch }: { onResolveMismatch: () => void }) {
  const state = useAuthState();
  const controller = useAuthController();
  const viewer = useViewer();
  const [refreshing, setRefreshing] = useState(false);
  const [loggingOut, setLoggingOut] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const identity = selectIdentity(state);
  if (!identity) return null;
  const error = selectError(state);

  const refresh = async () => {
    try {
      await controller.transitionTo("refresh");
      await viewerStore.reload();
    } catch {
      // the header and the rows show what is known
    }
  };
  const runRefresh = async () => {
    setRefreshing(true);
    await refresh();
    if (mounted.current) setRefreshing(false);
  };
  const logout = async () => {
    setLoggingOut(true);
    try {
      await controller.transitionTo("logout");
    } finally {
      if (mounted.current) setLoggingOut(false);
    }
  };

  return (
    <div className="lcr-account">
      <AccountHeader viewer={viewer} onRetry={() => void refresh()} />
      <ConnectionsTable identity={identity} discordName={viewerName(viewer.display)} onResolveMismatch={onResolveMismatch} />
      {error !== null && (
        <p className="lcr-account-error" role="alert">
          {toErrorText(error, ACCOUNT_ERROR_FALLBACK).message}
        </p>
      )}
      <div className="lcr-account-foot lcr-row">
        <Button variant="ghost" size="sm" disabled={refreshing} onClick={() => void runRefresh()}>
          {refreshing ? "새로고침 중…" : "새로고침"}
        </Button>
        <Button variant="danger" size="sm" disabled={loggingOut} onClick={() => void logout()}>
          전체 로그아웃
        </Button>
      </div>
    </div>
  );
}
