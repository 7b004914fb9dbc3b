import { Suspense, useEffect, useState } from "react";
import type { AuthController, AuthState } from "../auth/controller";
import { selectIdentity } from "../auth/controller";
import { PlayPage } from "../play/PlayPage";
import { AuthScreenRouter } from "../routing/AuthScreenRouter";
import { type DialogKind, type FrameContext, isFullWindowKind } from "../routing/dialogKind";
import type { AppUpdate } from "../update/useAppUpdate";
import { UpdateBanner } from "../update/UpdateBanner";
import { FirstShownMark } from "./FirstShownMark";
import { OfflineBanner } from "./OfflineBanner";
import { accountPage, characterPage, inventoryPage, prefetchPagesAfterPaint, settingsPage, shopPage } from "./pages";
import { type Page, currentPage, shownTabs } from "./tabs";
import { TopBar } from "./TopBar";

export interface AppShellProps {
  context: FrameContext;
  kind: DialogKind;
  authState: AuthState;
  controller: AuthController;
  tab: Page;
  setTab: (tab: Page) => void;
  surfaces: { rpg: boolean } | null;
  appUpdate: AppUpdate;
  onRecheckGate: () => void;
  bannerDismiss: () => void;
  onResolveMismatch: () => void;
}

const ShopPage = shopPage.Page;
const InventoryPage = inventoryPage.Page;
const CharacterPage = characterPage.Page;
const SettingsPage = settingsPage.Page;
const AccountPage = accountPage.Page;

export type ShopSub = "items" | "orders" | (string & {});

/** The signed-in frame (offline notice, top bar, update notice, current page) or a full-window screen. */
export function AppShell({
  context,
  kind,
  authState,
  tab,
  setTab,
  surfaces,
  appUpdate,
  onRecheckGate,
  bannerDismiss,
  onResolveMismatch,
}: AppShellProps) {
  const [logOpen, setLogOpen] = useState(false);
  const [shop, setShop] = useState<{ sub: ShopSub; visit: number }>({ sub: "items", visit: 0 });

  if (isFullWindowKind(kind) || !selectIdentity(authState)) {
    return <AuthScreenRouter context={context} kind={kind} appUpdate={appUpdate} onRecheckGate={onRecheckGate} />;
  }
  const tabs = shownTabs(surfaces);
  const page = currentPage(tab, tabs);
  const openLog = () => {
    setLogOpen(true);
    setTab("play");
  };
  const openShop = (sub: ShopSub) => {
    setShop((s) => ({ sub, visit: s.visit + 1 }));
    setTab("shop");
  };

  return (
    <div className="lcr-app-container">
      <OfflineBanner />
      <TopBar
        tabs={tabs}
        current={page}
        onSelect={(t) => (t === "shop" && page !== "shop" ? openShop("items") : setTab(t))}
        onOpenShop={() => openShop("items")}
        onOpenAccount={() => setTab("account")}
        onOpenSettings={() => setTab("settings")}
        accountActive={page === "account"}
        settingsActive={page === "settings"}
      />
      <UpdateBanner context={context} appUpdate={appUpdate} onDismiss={bannerDismiss} />
      <div className="lcr-app-shell">
        <main className="lcr-main">
          {page === "play" && <FirstShownMark name="playShownAt" />}
          {page === "play" && (
            <PlayPage
              gate={context.gate}
              onNavigateToAccount={() => setTab("account")}
              onOpenOrders={() => openShop("orders")}
              logOpen={logOpen}
              onLogOpenChange={setLogOpen}
            />
          )}
          <Suspense fallback={null}>
            {page === "shop" && <ShopPage key={shop.visit} rpgOpen={surfaces?.rpg === true} initialSub={shop.sub} />}
            {page === "inventory" && <InventoryPage />}
            {page === "rpg" && <CharacterPage />}
            {page === "settings" && <SettingsPage appUpdate={appUpdate} gate={context.gate} onOpenLog={openLog} />}
            {page === "account" && <AccountPage onResolveMismatch={onResolveMismatch} />}
          </Suspense>
          <PrefetchPages />
        </main>
      </div>
    </div>
  );
}

/** The pages outside the first bundle start loading once the frame has been painted. */
function PrefetchPages() {
  useEffect(() => prefetchPagesAfterPaint(), []);
  return null;
}
