import { Button } from "../primitives/Button";
import { Dialog } from "../primitives/Dialog";

/** The community account has no Minecraft account yet: the next Microsoft sign-in links one. */
export function NoMcLinkDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }) {
  return (
    <Dialog onClose={onCancel} dismissOnOverlayClick labelledBy="lcr-no-mc-link-title" dialogClassName="lcr-col lcr-gap-16">
      <h2 id="lcr-no-mc-link-title" className="lcr-dialog-title">
        연결된 Minecraft 계정이 없습니다
      </h2>
      <p className="lcr-muted lcr-text-sm">
        이 Quorvane 계정에는 아직 Minecraft 계정이 연결되지 않았습니다. 지금 로그인하는 Microsoft 계정이 자동으로
        연결됩니다.
      </p>
      <Button variant="primary" block onClick={onConfirm}>
        Microsoft 계정으로 로그인
      </Button>
      <Button variant="ghost" block onClick={onCancel}>
        나중에 결정
      </Button>
    </Dialog>
  );
}
