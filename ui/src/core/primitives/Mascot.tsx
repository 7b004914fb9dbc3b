import { useState } from "react";
import { joinClasses } from "./joinClasses";

export type MascotMood =
  | "happy"
  | "sleepy"
  | "sad"
  | "angry"
  | "surprised"
  | "thinking"
  | "eating"
  | "fighting"
  | "bored"
  | "hero";

const MOODS: Record<MascotMood, { glyph: string; bg: string }> = {
  happy: { glyph: "😊", bg: "lcr-mascot-bg-gold" },
  sleepy: { glyph: "😴", bg: "lcr-mascot-bg-blue" },
  sad: { glyph: "😢", bg: "lcr-mascot-bg-blue" },
  angry: { glyph: "😠", bg: "lcr-mascot-bg-red" },
  surprised: { glyph: "😲", bg: "lcr-mascot-bg-pink" },
  thinking: { glyph: "🤔", bg: "lcr-mascot-bg-blue" },
  eating: { glyph: "🍙", bg: "lcr-mascot-bg-cream" },
  fighting: { glyph: "⚔️", bg: "lcr-mascot-bg-red" },
  bored: { glyph: "😑", bg: "lcr-mascot-bg-muted" },
  hero: { glyph: "✨", bg: "lcr-mascot-bg-gold" },
};
const SIZES = { sm: 48, md: 128, lg: 400 } as const;

export interface MascotProps {
  mood: MascotMood;
  size?: keyof typeof SIZES;
  message?: string;
  alt?: string;
  className?: string;
}

/** The community's mascot in a mood; its mood's character stands in when the picture cannot load. */
export function Mascot({ mood, size = "md", message, alt = "", className }: MascotProps) {
  const [failed, setFailed] = useState(false);
  const px = SIZES[size];
  const { glyph, bg } = MOODS[mood];
  return (
    <div className={joinClasses("lcr-mascot-wrapper", className)}>
      <div className={joinClasses("lcr-mascot-bg", bg)} style={{ width: px, height: px }}>
        {failed ? (
          <span
            className="lcr-mascot-fallback"
            style={{ fontSize: px / 2 }}
            {...(alt ? { role: "img", "aria-label": alt } : { "aria-hidden": true })}
          >
            {glyph}
          </span>
        ) : (
          <img
            className="lcr-mascot-img"
            src={`./mascot/lunet-${mood}.webp`}
            width={px}
            height={px}
            loading="lazy"
            alt={alt}
            onError={() => setFailed(true)}
          />
        )}
      </div>
      {message && (
        <div className="lcr-mascot-bubble">
          <span className="lcr-mascot-bubble-arrow" aria-hidden="true" />
          {message}
        </div>
      )}
    </div>
  );
}
