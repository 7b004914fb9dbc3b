import { useEffect } from "react";

/**
 * Notes, once per load of the interface, the moment of the first frame that shows this mark's page, as the
 * root element's data attribute `name` (milliseconds since the epoch); read by the first-paint benchmark.
 */
export function FirstShownMark({ name }: { name: string }) {
  useEffect(() => {
    const data = document.documentElement.dataset;
    if (data[name]) return;
    const frame = requestAnimationFrame(() => {
      data[name] ??= String(performance.timeOrigin + performance.now());
    });
    return () => cancelAnimationFrame(frame);
  }, [name]);
  return null;
}
