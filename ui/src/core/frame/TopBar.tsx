import { useLauncherSelect } from "../launch/launcherStore";
import { Avatar, type AvatarSource } from "../primitives/Avatar";
import { joinClasses } from "../primitives/joinClasses";
import { useViewer } from "../viewer/viewerStore";
import { GearIcon } from "./GearIcon";
import { pointsText } from "./pointsText";
import { type Page, TABS, type Tab } from "./tabs";

export interface TopBarProps {
  tabs: readonly Tab[];
  current: Page;
  onSelect: (tab: Tab) => void;
  onOpenShop: () => void;
  onOpenAccount: () => void;
  onOpenSettings: () => void;
  accountActive: boolean;
  settingsActive: boolean;
}

const text = (v: unknown) => (typeof v === "string" && v ? v : null);

export function TopBar({ tabs, current, onSelect, onOpenShop, onOpenAccount, onOpenSettings, accountActive, settingsActive }: TopBarProps) {
  const ui = useLauncherSelect((s) => s.ui);
  const { display, wallet } = useViewer();
  const points = pointsText(wallet);
  const name = text(display?.displayName) ?? text(display?.username) ?? "?";
  return (
    <header className="lcr-topbar">
      <span className="lcr-topbar-logo">Quorvane</span>
      <nav className="lcr-topbar-tabs" aria-label="주 메뉴">
        {TABS.filter((t) => tabs.includes(t.tab)).map((t) => (
          <button
            key={t.tab}
            type="button"
            className={joinClasses("lcr-topbar-tab", current === t.tab && "lcr-topbar-tab--active")}
            aria-current={current === t.tab ? "page" : undefined}
            onClick={() => onSelect(t.tab)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <span className="lcr-grow" />
      {ui === "running" && (
        <span className="lcr-topbar-playing">
          <span className="lcr-topbar-playing-dot" aria-hidden="true" />
          플레이 중
        </span>
      )}
      <button type="button" className="lcr-topbar-points lcr-num" aria-label={`보유 포인트 ${points}`} onClick={onOpenShop}>
        <span className="lcr-coin" aria-hidden="true" />
        {points}
      </button>
      <button
        type="button"
        className={joinClasses("lcr-topbar-avatar", accountActive && "lcr-topbar-avatar--active")}
        aria-label="계정"
        aria-current={accountActive ? "page" : undefined}
        onClick={onOpenAccount}
      >
        <Avatar source={display as AvatarSource | null} name={name} size={68} className="lcr-topbar-avatar-img" />
      </button>
      <button
        type="button"
        className={joinClasses("lcr-topbar-icon", settingsActive && "lcr-topbar-icon--active")}
        aria-label="설정"
        aria-pressed={settingsActive}
        onClick={onOpenSettings}
      >
        <GearIcon />
      </button>
    </header>
  );
}
