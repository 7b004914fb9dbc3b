import { type ReactNode, useEffect, useRef, useState } from "react";
import type { Identity } from "../auth/controller";
import { useAuthController } from "../auth/AuthProvider";
import { Badge, type BadgeVariant } from "../primitives/Badge";
import { Button } from "../primitives/Button";
import { MS_CHIPS, msLinkState } from "./accountRules";
import { UuidChip } from "./UuidChip";

function Row({ label, value, chip, actions }: { label: string; value: ReactNode; chip: { text: string; variant: BadgeVariant }; actions?: ReactNode }) {
  return (
    <div className="lcr-account-row" role="row">
      <span className="lcr-account-row-label" role="rowheader">
        {label}
      </span>
      <span className="lcr-account-row-value" role="cell">
        {value}
      </span>
      <span className="lcr-account-row-chip" role="cell">
        <Badge variant={chip.variant}>{chip.text}</Badge>
      </span>
      <span className="lcr-account-row-actions" role="cell">
        {actions}
      </span>
    </div>
  );
}

/**
 * The three connections (Discord, Microsoft, whitelist), each with its state and the action that fits it.
 * The sign-in actions run one at a time: while one runs, every button of the table waits.
 */
export function ConnectionsTable({
  identity,
  discordName,
  onResolveMismatch,
}: {
  identity: Identity;
  discordName: string | null;
  onResolveMismatch: () => void;
}) {
  const controller = useAuthController();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const guarded = (action: () => Promise<void>) => async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } catch {
      // the controller reports its failures in the account state
    } finally {
      running.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const hasDiscord = !!identity.discordId;
  const ms = msLinkState(identity);
  const dash = <span className="lcr-muted">—</span>;
  const msValue =
    ms === "no_local" ? (
      <span className="lcr-muted">{identity.expectedMcUsername || "—"}</span>
    ) : (
      <span className="lcr-row">
        <span>{identity.mcUsername || "—"}</span>
        <UuidChip uuid={identity.mcUuid} />
      </span>
    );
  let msActions: ReactNode;
  if (ms === "match") {
    msActions = (
      <>
        <Button variant="ghost" size="sm" disabled={busy} onClick={() => controller.beginMsLogout()}>
          로그아웃
        </Button>
        <Button size="sm" disabled={busy} onClick={guarded(() => controller.transitionTo("switch_ms_only"))}>
          계정 변경
        </Button>
      </>
    );
  } else if (ms === "mismatch") {
    msActions = (
      <Button size="sm" disabled={busy} onClick={onResolveMismatch}>
        해결
      </Button>
    );
  } else if (ms === "no_link") {
    msActions = (
      <Button size="sm" disabled={busy} onClick={() => void controller.beginLink("auto-link").catch(() => {})}>
        연결
      </Button>
    );
  } else {
    msActions = (
      <Button size="sm" disabled={busy} onClick={guarded(() => controller.transitionTo("switch_ms_only"))}>
        로그인
      </Button>
    );
  }

  return (
    <div className="lcr-account-table" role="table" aria-label="연결">
      <Row
        label="Discord"
        value={hasDiscord && discordName ? discordName : dash}
        chip={hasDiscord ? { text: "연결됨", variant: "ok" } : { text: "연결 안 됨", variant: "default" }}
        actions={
          hasDiscord ? (
            <Button variant="ghost" size="sm" disabled={busy} onClick={guarded(() => controller.transitionTo("logout_discord"))}>
              로그아웃
            </Button>
          ) : (
            <Button size="sm" disabled={busy} onClick={guarded(() => controller.transitionTo("discord_login"))}>
              연결
            </Button>
          )
        }
      />
      <Row label="Microsoft" value={msValue} chip={MS_CHIPS[ms]} actions={msActions} />
      <Row
        label="화이트리스트"
        value={null}
        chip={identity.whitelisted ? { text: "승인", variant: "ok" } : { text: "대기", variant: "warn" }}
      />
    </div>
  );
}
