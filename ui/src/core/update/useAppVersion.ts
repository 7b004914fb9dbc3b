import { useEffect, useState } from "react";
import { appVersion, insideShell } from "./updater";

/** The program's version text; "dev" outside the desktop shell; null until known or when asking failed. */
export function useAppVersion(): string | null {
  const outside = !insideShell();
  const [version, setVersion] = useState<string | null>(outside ? "dev" : null);
  useEffect(() => {
    if (outside) return;
    let live = true;
    appVersion().then(
      (v) => live && setVersion(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [outside]);
  return version;
}
