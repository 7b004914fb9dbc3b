// The screenshots sub-tab: the newest screenshots of the selected profile's game folder.
import { listProfiles, listScreenshots } from "../../core/ipc/client";
import { useLauncher } from "../../core/launch/launcherStore";
import { EmptyState } from "../../core/primitives/EmptyState";
import { ResourceFrame } from "../../core/primitives/ResourceFrame";
import { useResource } from "../../core/primitives/useResource";
import { type Screenshot, ScreenshotGrid } from "./ScreenshotGrid";

type Loaded = { hasProfile: boolean; items: Screenshot[]; total: number };

/** The selected profile's screenshots; without a selection the first profile's, without profiles none. */
export async function loadScreenshots(selected: string | null): Promise<Loaded> {
  const profile = selected ?? (await listProfiles().catch(() => []))[0]?.slug;
  if (!profile) return { hasProfile: false, items: [], total: 0 };
  const answer = (await listScreenshots(profile)) as { items: Screenshot[]; total: number };
  return { hasProfile: true, items: answer.items, total: answer.total };
}

const classify = (d: Loaded) => (!d.hasProfile ? "no-profile" : d.items.length === 0 ? "empty" : "ready");

export function ScreenshotGallery() {
  const { selected } = useLauncher();
  const r = useResource(() => loadScreenshots(selected), { classify, deps: [selected] });
  if (r.phase === "no-profile") {
    return (
      <EmptyState
        mascotMood="thinking"
        message="프로필을 먼저 선택해 주세요."
        subMessage="플레이 탭에서 프로필을 선택하면 해당 게임 폴더의 스크린샷을 볼 수 있습니다."
      />
    );
  }
  if (r.phase === "empty") {
    return <EmptyState mascotMood="thinking" message="아직 스크린샷이 없습니다." subMessage="게임에서 F2 키로 스크린샷을 찍으면 여기에 표시됩니다." />;
  }
  return (
    <ResourceFrame phase={r.phase} error={r.error} onRetry={r.reload} errorMessage="스크린샷을 불러오지 못했습니다.">
      {r.data && <ScreenshotGrid items={r.data.items} total={r.data.total} />}
    </ResourceFrame>
  );
}
