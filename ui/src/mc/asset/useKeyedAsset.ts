import { useEffect, useState } from "react";

/**
 * The loader's value for the current key: null for a null key and while the current key loads, so a
 * widget never shows the asset of a previous key. Results for an older key or after unmounting are dropped.
 */
export function useKeyedAsset<T>(key: string | null, loader: () => Promise<T>): T | null {
  const [loaded, setLoaded] = useState<{ key: string; value: T } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let current = true;
    let pending: Promise<T>;
    try {
      pending = loader();
    } catch (e) {
      pending = Promise.reject(e);
    }
    pending.then(
      (value) => current && setLoaded({ key, value }),
      () => {},
    );
    return () => {
      current = false;
    };
    // The key names what the loader loads: a new loader for the same key changes nothing.
  }, [key]);
  return loaded !== null && key !== null && loaded.key === key ? loaded.value : null;
}
