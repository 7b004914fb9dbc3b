import { currentBackdrop } from "./backdrops";

/** The stage's picture, covering it, with the scrim that keeps the text over it readable. */
export function Backdrop() {
  const picture = currentBackdrop();
  return (
    <>
      <img
        className="lcr-stage-art"
        src={picture.url}
        alt=""
        decoding="async"
        style={{ objectPosition: `${picture.focus}% 50%` }}
      />
      <div className="lcr-stage-scrim" aria-hidden="true" />
    </>
  );
}
