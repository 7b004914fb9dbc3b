// The shop page on its own (gallery.html#shop), with every segment offered, for the real-engine checks
// against the community's services that the program finds.
import { ShopPage } from "../community/shop/ShopPage";

export function ShopProbe() {
  const sub = new URLSearchParams(location.search).get("sub") ?? "items";
  return (
    <main className="lcr-main gallery-shop">
      <ShopPage rpgOpen initialSub={sub} />
    </main>
  );
}
