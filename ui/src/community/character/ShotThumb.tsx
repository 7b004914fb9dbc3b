// A screenshot thumbnail that holds its image only while it is on screen (or near it): the images are
// full-size screenshots, so a long gallery never keeps more than about a screenful of them decoded.
import { useEffect, useRef, useState } from "react";

const NEAR = "200px";

export function ShotThumb({ fileName, dataUrl, onOpen }: { fileName: string; dataUrl: string; onOpen: () => void }) {
  const ref = useRef<HTMLButtonElement>(null);
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => setNear(entries[entries.length - 1].isIntersecting), { rootMargin: NEAR });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <button ref={ref} type="button" className="lcr-shot-thumb" title={fileName} aria-label={`${fileName} 확대`} onClick={onOpen}>
      {near && <img src={dataUrl} alt={fileName} loading="lazy" decoding="async" />}
    </button>
  );
}
