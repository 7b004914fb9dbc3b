import type { Identity } from "../auth/controller";
import { Button } from "../primitives/Button";
import { Dialog } from "../primitives/Dialog";
import { PairGrid } from "./PairGrid";

export interface MsLogoutDialogProps {
  identity: Identity;
  onConfirm: () => void;
  onCancel: () => void;
}

/** Confirms signing the Microsoft account out of this PC; the community link stays. */
export function MsLogoutDialog({ identity, onConfirm, onCancel }: MsLogoutDialogProps) {
  const rows = [{ label: "이 PC 로그인 해제", value: identity.mcUsername ?? "" }];
  if (identity.hasMcLink === true && identity.expectedMcUsername) {
    rows.push({ label: "Quorvane 연결 유지", value: identity.expectedMcUsername });
  }
  return (
    <Dialog onClose={onCancel} labelledBy="lcr-ms-logout-title" dialogClassName="lcr-col lcr-gap-16">
      <h2 id="lcr-ms-logout-title" className="lcr-dialog-title">
        Microsoft 로그아웃
      </h2>
      <PairGrid rows={rows} />
      <div className="lcr-dialog-actions">
        <Button variant="ghost" onClick={onCancel}>
          취소
        </Button>
        <Button variant="danger" onClick={onConfirm}>
          로그아웃
        </Button>
      </div>
    </Dialog>
  );
}
