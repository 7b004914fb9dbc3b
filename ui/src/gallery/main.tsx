// A page of the interface's building blocks in their states, for the real-engine tests' screenshot and
// focus checks. Only test builds contain it (QV_UI_GALLERY=1).
import "../styles/index.css";
import "./gallery.css";
import { type ComponentType, StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { DELIVERY_STATUS_BADGES, deliveryStatusLabel } from "../community/labels";
import { SkeletonGrid } from "../community/shared/Skeleton";
import { Badge } from "../core/primitives/Badge";
import { Button } from "../core/primitives/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../core/primitives/Card";
import { copyText } from "../core/primitives/copyText";
import { Dialog } from "../core/primitives/Dialog";
import { ResourceFrame } from "../core/primitives/ResourceFrame";
import { toErrorText } from "../core/text/errorText";
import { useLauncher } from "../core/launch/launcherStore";
import { AccountProbe } from "./AccountProbe";
import { PagesProbe } from "./PagesProbe";

declare global {
  interface Window {
    __qvGallery?: { copyText: typeof copyText };
  }
}
window.__qvGallery = { copyText };

function TrapDemo() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button id="open-dialog" onClick={() => setOpen(true)}>
        대화 상자 열기
      </Button>
      {open && (
        <Dialog onClose={() => setOpen(false)} labelledBy="trap-title" dismissOnOverlayClick>
          <h2 id="trap-title" className="lcr-dialog-title">
            포커스 확인
          </h2>
          <input id="trap-first" className="lcr-input" placeholder="첫 번째" />
          <div className="lcr-dialog-actions">
            <Button id="trap-middle">중간</Button>
            <Button id="trap-last" variant="primary" onClick={() => setOpen(false)}>
              닫기
            </Button>
          </div>
        </Dialog>
      )}
    </>
  );
}

// Copies with a click (a user gesture, as in the launcher's own copy buttons) and reads the clipboard
// back with another, so the real-engine test sees what reached it.
function CopyDemo() {
  const [result, setResult] = useState("");
  return (
    <span className="lcr-row lcr-gap-8">
      <Button id="copy" size="sm" onClick={() => void copyText("복사 확인 ✓").then((ok) => setResult(String(ok)))}>
        복사
      </Button>
      <Button
        id="paste"
        size="sm"
        onClick={() =>
          navigator.clipboard.readText().then(
            (text) => setResult(`읽음:${text}`),
            (e: unknown) => setResult(`실패:${String(e)}`),
          )
        }
      >
        붙여넣기 확인
      </Button>
      <output id="copy-result" className="lcr-text-xs">
        {result}
      </output>
    </span>
  );
}

// The launch log as the play page shows it: the line count and only the lines in view, for the
// real-engine measurement of a flood of log events.
function LogTail() {
  const { logs } = useLauncher();
  const shown = logs.slice(Math.max(0, logs.length - 12));
  return (
    <section className="gallery-section" id="log-tail">
      <h2 className="gallery-heading">실행 기록 ({logs.length}줄)</h2>
      <div className="lcr-logbox gallery-logbox">
        {shown.map((l, i) => (
          <div key={logs.length - shown.length + i} className={`lcr-logline lcr-log-${l.level}`}>
            {l.line}
          </div>
        ))}
      </div>
    </section>
  );
}

function Gallery() {
  return (
    <main className="lcr-main gallery">
      <h1 className="lcr-page-title">기본 요소 모음</h1>
      <p className="lcr-page-subtitle" id="korean-body">
        다람쥐 헌 쳇바퀴에 타고파. 키스의 고유조건은 입술끼리 만나야 하고 특별한 기술은 필요치 않다.
      </p>
      <section className="gallery-section">
        <h2 className="gallery-heading">버튼</h2>
        <div className="lcr-row lcr-gap-8">
          <Button>기본</Button>
          <Button variant="primary">주요 동작</Button>
          <Button variant="ghost">고스트</Button>
          <Button variant="danger">삭제</Button>
          <Button size="sm">작게</Button>
          <Button size="lg" variant="primary">
            크게
          </Button>
          <Button disabled>사용 불가</Button>
          <TrapDemo />
          <CopyDemo />
        </div>
      </section>
      <div className="gallery-grid">
        <Card>
          <CardHeader>
            <CardTitle>주문 내역</CardTitle>
          </CardHeader>
          <CardContent>
            <div className="lcr-row lcr-gap-8 gallery-wrap">
              {Object.keys(DELIVERY_STATUS_BADGES).map((code) => (
                <Badge key={code} variant={DELIVERY_STATUS_BADGES[code]}>
                  {deliveryStatusLabel(code)}
                </Badge>
              ))}
              <Badge variant="warn">주의</Badge>
              <Badge variant="danger">실패</Badge>
            </div>
            <div className="lcr-row lcr-gap-8 gallery-rarities">
              <span className="lcr-rarity lcr-rarity--common">일반</span>
              <span className="lcr-rarity lcr-rarity--rare">레어</span>
              <span className="lcr-rarity lcr-rarity--epic">에픽</span>
              <span className="lcr-rarity lcr-rarity--legendary">전설</span>
            </div>
          </CardContent>
        </Card>
        <Card>
          <CardHeader>
            <CardTitle>불러오는 중</CardTitle>
          </CardHeader>
          <CardContent>
            <ResourceFrame phase="loading" />
            <SkeletonGrid count={2} />
          </CardContent>
        </Card>
        <Card>
          <ResourceFrame phase="needs-link" />
        </Card>
        <Card>
          <ResourceFrame phase="error" error={toErrorText("timed out")} onRetry={() => {}} />
        </Card>
      </div>
      <section className="gallery-section">
        <h2 className="gallery-heading display" id="korean-display">
          픽셀 글꼴 제목 1234
        </h2>
        <div className="gallery-dialog-frame">
          <div className="lcr-dialog gallery-static-dialog" role="group" aria-labelledby="sample-title">
            <h2 id="sample-title" className="lcr-dialog-title">
              계정 연결 확인
            </h2>
            <p>이 마인크래프트 계정을 커뮤니티 계정과 연결할까요?</p>
            <div className="lcr-dialog-actions">
              <Button variant="ghost">취소</Button>
              <Button variant="primary">연결</Button>
            </div>
          </div>
        </div>
      </section>
      <LogTail />
      <div className="dark gallery-dark" id="dark-sample">
        <Card>
          <CardContent>
            어두운 테마 <Badge variant="ok">정상</Badge>
          </CardContent>
        </Card>
      </div>
    </main>
  );
}

// gallery.html#account shows the account provider alone (it signs in against the services it finds);
// #pages the settings and account pages.
const probes: Record<string, ComponentType> = {
  "#account": AccountProbe,
  "#pages": PagesProbe,
};
const Page = probes[location.hash] ?? Gallery;
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
