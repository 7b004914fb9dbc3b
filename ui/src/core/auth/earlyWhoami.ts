// The account check is the page's first question to the backend. It is asked as the first statement of the
// interface's script, so the backend answers while the rest of the script is still being run and the first
// render made; the account controller's first refresh takes the kept answer instead of asking again.
import type { IdentitySnapshot } from "../ipc/client";
import { transport } from "../ipc/transport";

let early: Promise<IdentitySnapshot | null> | null = null;

export function askWhoamiEarly(): void {
  early = transport.invoke<IdentitySnapshot | null>("whoami");
  // A failure is reported by the refresh that takes the answer, not as an unhandled rejection before it.
  early.catch(() => {});
}

/** The answer asked early, once: a second taker (or a page that never asked) gets null and asks itself. */
export function takeEarlyWhoami(): Promise<IdentitySnapshot | null> | null {
  const answer = early;
  early = null;
  return answer;
}
