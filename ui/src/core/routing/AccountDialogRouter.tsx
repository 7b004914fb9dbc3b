import { type AuthController, AuthPreconditionError, selectIdentity } from "../auth/controller";
import { useViewer } from "../viewer/viewerStore";
import { ConfirmLinkDialog } from "./ConfirmLinkDialog";
import type { DialogKind, FrameContext } from "./dialogKind";
import { MsLogoutDialog } from "./MsLogoutDialog";
import { NoMcLinkDialog } from "./NoMcLinkDialog";
import { PairMismatchDialog } from "./PairMismatchDialog";

export interface AccountDialogRouterProps {
  context: FrameContext;
  kind: DialogKind;
  controller: AuthController;
  onDismissMismatch: () => void;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

/** The account dialog of an overlay kind, drawn over the frame. */
export function AccountDialogRouter({ context, kind, controller, onDismissMismatch }: AccountDialogRouterProps) {
  const { display } = useViewer();
  const state = context.authState;
  const identity = selectIdentity(state);
  const flow = state.linkFlow;
  switch (kind) {
    case "confirm_link": {
      if (!flow.intent || !identity) return null;
      const discordDisplay =
        text(display?.displayName) || text(display?.username) || text(identity.discordId) || "Quorvane 계정";
      const confirm = () =>
        controller.confirmLink().catch((e: unknown) => {
          if (!(e instanceof AuthPreconditionError)) throw e;
        });
      return (
        <ConfirmLinkDialog
          mode={flow.intent}
          discordDisplay={discordDisplay}
          mcUsername={identity.mcUsername ?? ""}
          previousMcUsername={flow.previousMcUsername}
          onConfirm={() => void confirm()}
          onCancel={() => controller.cancelLink()}
          busy={flow.busy}
          errorMessage={flow.error}
        />
      );
    }
    case "no_mc_link":
      return <NoMcLinkDialog onConfirm={() => void controller.beginLink("auto-link")} onCancel={onDismissMismatch} />;
    case "pair_mismatch":
      if (!identity) return null;
      return (
        <PairMismatchDialog
          expected={{ mcUuid: identity.expectedMcUuid ?? "", mcUsername: identity.expectedMcUsername ?? "" }}
          actual={{ mcUuid: identity.mcUuid ?? "", mcUsername: identity.mcUsername ?? "" }}
          onChooseMc={() => void controller.beginLink("relink")}
          onChooseDiscord={() => void controller.transitionTo("switch_account")}
          onCancel={onDismissMismatch}
        />
      );
    case "ms_logout_confirm":
      if (!identity) return null;
      return (
        <MsLogoutDialog
          identity={identity}
          onConfirm={() => void controller.transitionTo("logout_ms")}
          onCancel={() => controller.clearMsLogoutIntent()}
        />
      );
    default:
      return null;
  }
}
