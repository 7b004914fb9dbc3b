// Texts and labels the data views share.

export const LINK_HINT_PLACES = "Discord /봇 → 마크 → 「계정 연동」 또는 사이트 「마인크래프트 → 계정 연동」";
export const LINK_HINT = `게임에서 /link 로 받은 연동 코드를 ${LINK_HINT_PLACES} 에 넣어 계정을 연결한 뒤 게임에 한 번 접속해 주세요.`;

export const GAME_MODE_LABELS: Record<string, string> = {
  SURVIVAL: "서바이벌",
  CREATIVE: "크리에이티브",
  ADVENTURE: "어드벤처",
  SPECTATOR: "관전",
};
