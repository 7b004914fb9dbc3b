import { Button } from "../primitives/Button";
import { Dialog } from "../primitives/Dialog";
import { PairGrid } from "./PairGrid";

export interface McAccount {
  mcUuid: string;
  mcUsername: string;
}
export interface PairMismatchDialogProps {
  expected: McAccount;
  actual: McAccount;
  onChooseMc: () => void;
  onChooseDiscord: () => void;
  onCancel: () => void;
}

/** The Minecraft account signed in here is not the one linked to the community account. */
export function PairMismatchDialog({ expected, actual, onChooseMc, onChooseDiscord, onCancel }: PairMismatchDialogProps) {
  return (
    <Dialog
      onClose={onCancel}
      dismissOnOverlayClick
      labelledBy="lcr-mismatch-title"
      dialogClassName="lcr-dialog--wide lcr-col lcr-gap-16"
    >
      <h2 id="lcr-mismatch-title" className="lcr-dialog-title">
        계정 불일치
      </h2>
      <PairGrid
        rows={[
          { label: "Quorvane에 연결", value: expected.mcUsername },
          { label: "이 PC 로그인", value: actual.mcUsername },
        ]}
      />
      <Button variant="primary" block onClick={onChooseMc}>
        {`${actual.mcUsername || "이 Microsoft 계정"}로 연결 변경`}
      </Button>
      <Button block onClick={onChooseDiscord}>
        {`${expected.mcUsername || "연결된 계정"}로 다시 로그인`}
      </Button>
      <Button variant="ghost" block onClick={onCancel}>
        닫기
      </Button>
    </Dialog>
  );
}
