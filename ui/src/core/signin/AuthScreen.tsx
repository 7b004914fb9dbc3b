import { useAuth, useAuthController } from "../auth/AuthProvider";
import { selectDeviceCode, selectIdentity } from "../auth/controller";
import { Backdrop } from "../play/Backdrop";
import { Button } from "../primitives/Button";
import { toErrorText } from "../text/errorText";
import { useAppVersion } from "../update/useAppVersion";
import { CheckMark } from "./CheckMark";
import { DeviceCodePanel } from "./DeviceCodePanel";
import { type SignInBody, signInSteps } from "./steps";

/** The full-window sign-in: the steps, then the start, the wait or the Microsoft device code. */
export function AuthScreen({ step }: { step: SignInBody }) {
  const auth = useAuth();
  const controller = useAuthController();
  const version = useAppVersion();
  const kind = auth.core.kind;
  const deviceCode = selectDeviceCode(auth);
  const steps = signInSteps(step, kind, selectIdentity(auth)?.discordId);
  return (
    <div className="lcr-auth">
      <div className="dark lcr-auth-art">
        <Backdrop />
        <span className="lcr-auth-logo">Quorvane</span>
      </div>
      <div className="lcr-auth-paper">
        <div className="lcr-auth-column">
          <ol className="lcr-auth-steps" aria-label="로그인 단계">
            {steps.map((s) => (
              <li
                key={s.number}
                className={`lcr-auth-step${s.now ? " lcr-auth-step--now" : ""}${s.done ? " lcr-auth-step--done" : ""}`}
                aria-current={s.now ? "step" : undefined}
              >
                <span className="lcr-auth-step-mark" aria-hidden={s.done ? "true" : undefined}>
                  {s.done ? <CheckMark /> : s.number}
                </span>
                <span className="lcr-auth-step-label">{s.label}</span>
              </li>
            ))}
          </ol>
          {step === "login" && (
            <div className="lcr-auth-body">
              <h1 className="lcr-auth-title">로그인</h1>
              <Button
                variant="primary"
                className="lcr-auth-primary"
                disabled={kind === "loading" || kind === "discord_pending" || kind === "ms_pending" || deviceCode !== null}
                onClick={() => void auth.doLogin()}
              >
                Discord로 로그인
              </Button>
              {auth.error && (
                <p className="lcr-auth-error" role="alert">
                  {toErrorText(auth.error, "로그인을 마치지 못했습니다.").message}
                </p>
              )}
            </div>
          )}
          {step === "waiting" && (
            <div className="lcr-auth-body">
              <h1 className="lcr-auth-title lcr-auth-title--wait" role="status" aria-live="polite">
                <span className="lcr-spinner" aria-hidden="true" />
                {kind === "discord_pending" ? "브라우저에서 로그인 중" : "Microsoft 로그인 준비 중"}
              </h1>
              {kind === "discord_pending" && (
                <Button className="lcr-auth-secondary" onClick={() => void controller.reopenDiscordLogin()}>
                  브라우저 다시 열기
                </Button>
              )}
              <Button
                variant="ghost"
                className="lcr-auth-ghost lcr-auth-ghost--center"
                onClick={() =>
                  kind === "discord_pending" ? controller.cancelDiscordLogin() : void controller.cancelMsLogin()
                }
              >
                취소
              </Button>
            </div>
          )}
          {step === "device_code" && deviceCode && (
            <DeviceCodePanel event={deviceCode} onCancel={() => void controller.cancelMsLogin()} />
          )}
        </div>
        {version !== null && <span className="lcr-auth-version">v{version}</span>}
      </div>
    </div>
  );
}
