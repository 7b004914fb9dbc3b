import {
  RAM_MAX_MB,
  RAM_MIN_MB,
  RAM_RECOMMENDED_MB,
  RAM_STEP_MB,
  RAM_TICKS_MB,
  formatGb,
  ramHint,
  ramPercent,
  ramText,
} from "./settingsRules";

/** The memory given to the game: its value, a slider over a track that marks the recommended band, and ticks. */
export function MemorySlider({ value, onChange }: { value: number; onChange: (mb: number) => void }) {
  const [low, high] = RAM_RECOMMENDED_MB;
  return (
    <div className="lcr-settings-ram">
      <div className="lcr-settings-ram-head">
        <span>
          <span className="lcr-settings-row-label">메모리</span> <span className="lcr-settings-ram-hint">{ramHint()}</span>
        </span>
        <span className="lcr-settings-ram-value lcr-num">{ramText(value)}</span>
      </div>
      <div className="lcr-settings-ram-track">
        <span
          className="lcr-settings-ram-band"
          style={{ left: `${ramPercent(low)}%`, width: `${ramPercent(high) - ramPercent(low)}%` }}
        />
        <input
          type="range"
          className="lcr-settings-range"
          min={RAM_MIN_MB}
          max={RAM_MAX_MB}
          step={RAM_STEP_MB}
          value={value}
          aria-label="메모리"
          aria-valuetext={ramText(value)}
          onChange={(e) => onChange(Number(e.currentTarget.value))}
        />
      </div>
      <div className="lcr-settings-ram-ticks" aria-hidden="true">
        {RAM_TICKS_MB.map((mb) => (
          <span key={mb} style={{ left: `${ramPercent(mb)}%` }}>
            {formatGb(mb)}
          </span>
        ))}
      </div>
    </div>
  );
}
