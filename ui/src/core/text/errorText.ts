// Every failure reaches the player as one Korean sentence: the network sentence when the failure's text
// names a network problem, else a fallback that names the failed action. The raw text is never shown.

// "연결" alone also names an account link ("Discord 에 연결된 MC"): only the backend's connection failures
// ("연결 실패", "연결 끊김") and this interface's own sentence ("인터넷 연결") count as the network.
export const NETWORK_PATTERN = /network|fetch|timeout|연결 실패|연결 끊김|인터넷 연결|timed out/i;
export const NETWORK_SENTENCE = "네트워크 오류 — 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
export const DEFAULT_FALLBACK = "요청을 처리하지 못했습니다.";

// The failure as text; "" for a value that cannot be turned into text (an object without a prototype, or
// whose toString throws).
function textOf(error: unknown): string {
  if (typeof error === "string") return error;
  try {
    return error instanceof Error ? String(error.message) : String(error);
  } catch {
    return "";
  }
}

export function toErrorText(error: unknown, fallback?: string): { message: string } {
  const text = textOf(error);
  if (NETWORK_PATTERN.test(text)) return { message: NETWORK_SENTENCE };
  return { message: fallback ?? DEFAULT_FALLBACK };
}
