// The screenshots of the game folder in a grid, one of them enlarged in a lightbox.
import { useState } from "react";
import { Button } from "../../core/primitives/Button";
import { Dialog } from "../../core/primitives/Dialog";
import { rowKeys } from "../shared/read";
import { shownCountLine } from "./characterRules";
import { ShotThumb } from "./ShotThumb";

export interface Screenshot {
  fileName: string;
  dataUrl: string;
  modifiedMs: number;
  sizeBytes: number;
}

export function ScreenshotGrid({ items, total }: { items: Screenshot[]; total: number }) {
  const [open, setOpen] = useState<Screenshot | null>(null);
  const line = shownCountLine(items.length, total);
  const close = () => setOpen(null);
  const keys = rowKeys(items.map((item) => item.fileName));
  return (
    <div className="lcr-col lcr-gap-12">
      {line && <p className="lcr-muted lcr-text-xs lcr-num">{line}</p>}
      <div className="lcr-shot-grid">
        {items.map((item, i) => (
          <ShotThumb key={keys[i]} fileName={item.fileName} dataUrl={item.dataUrl} onOpen={() => setOpen(item)} />
        ))}
      </div>
      {open && (
        <Dialog onClose={close} labelledBy="lcr-shot-lightbox-name" dismissOnOverlayClick overlayClassName="lcr-shot-backdrop" dialogClassName="lcr-shot-lightbox">
          <div className="lcr-shot-lightbox-header">
            <span id="lcr-shot-lightbox-name" className="lcr-shot-lightbox-name">
              {open.fileName}
            </span>
            <Button onClick={close}>닫기</Button>
          </div>
          <button type="button" className="lcr-shot-lightbox-image" aria-label="확대 보기 닫기" onClick={close}>
            <img src={open.dataUrl} alt={open.fileName} />
          </button>
        </Dialog>
      )}
    </div>
  );
}
