import { useCallback, useMemo, useState } from "react";

export interface DismissFlag {
  dismissed: boolean;
  dismiss: () => void;
  reset: () => void;
}

/** A flag that starts down: dismiss raises it, reset lowers it; it lives as long as the component. */
export function useDismissFlag(): DismissFlag {
  const [dismissed, setDismissed] = useState(false);
  const dismiss = useCallback(() => setDismissed(true), []);
  const reset = useCallback(() => setDismissed(false), []);
  return useMemo(() => ({ dismissed, dismiss, reset }), [dismissed, dismiss, reset]);
}
