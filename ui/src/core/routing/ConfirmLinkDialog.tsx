import type { LinkIntent } from "../auth/controller";
import { Button } from "../primitives/Button";
import { Dialog } from "../primitives/Dialog";
import { PairGrid } from "./PairGrid";

export interface ConfirmLinkDialogProps {
  mode: LinkIntent;
  discordDisplay: string;
  mcUsername: string;
  previousMcUsername: string | null;
  onConfirm: () => void;
  onCancel: () => void;
  busy?: boolean;
  errorMessage?: string | null;
}

/** Confirms the Minecraft account that a link or relink is about to record. */
export function ConfirmLinkDialog({
  mode,
  discordDisplay,
  mcUsername,
  previousMcUsername,
  onConfirm,
  onCancel,
  busy = false,
  errorMessage,
}: ConfirmLinkDialogProps) {
  const relink = mode === "relink";
  const minecraft =
    relink && previousMcUsername ? (
      <>
        <span className="lcr-muted">{previousMcUsername}</span> → {mcUsername || "—"}
      </>
    ) : (
      mcUsername
    );
  const confirmText = busy ? "처리 중…" : relink ? `${mcUsername || "새 계정"}로 변경` : "연결";
  return (
    <Dialog onClose={busy ? undefined : onCancel} labelledBy="lcr-confirm-link-title" dialogClassName="lcr-col lcr-gap-16">
      <h2 id="lcr-confirm-link-title" className="lcr-dialog-title">
        {relink ? "Minecraft 계정 변경" : "Minecraft 계정 연결"}
      </h2>
      <PairGrid
        rows={[
          { label: "Quorvane 계정", value: discordDisplay },
          { label: "Minecraft", value: minecraft },
        ]}
      />
      {errorMessage && (
        <p className="lcr-account-error" role="alert">
          {errorMessage}
        </p>
      )}
      <Button variant={relink ? "default" : "primary"} block disabled={busy} onClick={onConfirm}>
        {confirmText}
      </Button>
      <Button variant="ghost" block disabled={busy} onClick={onCancel}>
        취소
      </Button>
    </Dialog>
  );
}
