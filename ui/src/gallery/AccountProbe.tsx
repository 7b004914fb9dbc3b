// The account provider on its own (gallery.html#account): the account state, the device code, the
// identity and the member's viewer as the provider holds them, with the sign-in buttons, for the
// real-engine tests of the provider against the fake services.
import { AuthProvider, useAuth } from "../core/auth/AuthProvider";
import { selectDeviceCode, selectIdentity } from "../core/auth/controller";
import { Button } from "../core/primitives/Button";
import { useViewer } from "../core/viewer/viewerStore";

function AccountState() {
  const auth = useAuth();
  const viewer = useViewer();
  const identity = selectIdentity(auth);
  const code = selectDeviceCode(auth);
  return (
    <section className="gallery-section" id="account">
      <h2 className="gallery-heading">계정 상태</h2>
      <dl className="gallery-facts">
        <dt>상태</dt>
        <dd>
          <output id="account-kind">{auth.core.kind}</output>
        </dd>
        <dt>오류</dt>
        <dd>
          <output id="account-error">{auth.error ?? ""}</output>
        </dd>
        <dt>기기 코드</dt>
        <dd>
          <output id="account-device-code">{code?.userCode ?? ""}</output>
        </dd>
        <dt>신원</dt>
        <dd>
          <output id="account-identity">{identity ? JSON.stringify(identity) : ""}</output>
        </dd>
        <dt>회원 정보</dt>
        <dd>
          <output id="viewer-display">{viewer.display ? JSON.stringify(viewer.display) : ""}</output>
        </dd>
        <dt>지갑</dt>
        <dd>
          <output id="viewer-wallet">{viewer.wallet ? JSON.stringify(viewer.wallet) : ""}</output>
        </dd>
      </dl>
      <div className="lcr-row lcr-gap-8">
        <Button id="ms-login" onClick={() => void auth.doMsLogin()}>
          Microsoft 로그인
        </Button>
        <Button id="ms-cancel" onClick={() => void auth.cancelMsLogin()}>
          로그인 취소
        </Button>
        <Button id="logout" onClick={() => void auth.doLogout()}>
          로그아웃
        </Button>
      </div>
    </section>
  );
}

export function AccountProbe() {
  return (
    <main className="lcr-main gallery">
      <AuthProvider>
        <AccountState />
      </AuthProvider>
    </main>
  );
}
