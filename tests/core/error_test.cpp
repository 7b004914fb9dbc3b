/*
 * Checks the user-facing text of each LauncherError alternative and the order of its variant
 * alternatives. The errors are built through the helpers (auth_message, sync_error, sync_other and
 * the rest) or straight from the nested types. One test pairs each error with the exact string
 * message() must return. The other pins each helper to its variant index and checks that to_json
 * yields a single escaped JSON string.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LauncherError, DisplayTexts) {
  struct Case {
    LauncherError err;
    std::string text;
  };
  // Edge rows: an empty auth message still keeps the prefix and colon. A Mismatch with an empty
  // second UUID ends its text in a space. The third Mismatch field ("Steve") never appears in the
  // text. The largest 32-bit schema version prints in full.
  const Case cases[] = {
      {auth_message(""), "인증 실패: "},
      {auth_message("LAUNCHER_TOKEN_MISSING: x"), "인증 실패: LAUNCHER_TOKEN_MISSING: x"},
      {LauncherError::Auth{PairError{PairError::NoLinkedMc{}}},
       "인증 실패: Discord 계정에 연동된 MC 가 없습니다 — 계정 화면에서 연동을 진행해 주세요."},
      {LauncherError::Auth{PairError{PairError::Mismatch{"aaa", "", std::nullopt}}},
       "인증 실패: 계정 페어 불일치 — 내가 방금 로그인한 MC UUID aaa ≠ Discord 에 연결된 MC UUID "},
      {LauncherError::Auth{PairError{PairError::Mismatch{"aaa", "bbb", "Steve"}}},
       "인증 실패: 계정 페어 불일치 — 내가 방금 로그인한 MC UUID aaa ≠ Discord 에 연결된 MC UUID bbb"},
      {LauncherError::Auth{PairError{PairError::NotFound{}}},
       "인증 실패: MC 계정 페어를 찾을 수 없습니다 — 다시 연동을 진행해 주세요."},
      {sync_error(ManifestError{ManifestError::Http{404}}), "동기화 실패: 매니페스트 요청 실패: HTTP 404"},
      {sync_error(ManifestError{ManifestError::Parse{"eof"}}), "동기화 실패: 매니페스트 파싱 실패 (eof)"},
      {sync_error(ManifestError{ManifestError::UnsupportedSchema{4294967295u}}),
       "동기화 실패: 런처 업데이트 필요 — manifest schemaVersion 4294967295 미지원"},
      {sync_error(ManifestError{ManifestError::DownloadVerification{"x"}}), "동기화 실패: 다운로드 검증 실패: x"},
      {sync_error(ManifestError{ManifestError::TokenRefused{"y"}}), "동기화 실패: 런처 토큰 거부됨 (401): y"},
      {sync_other("z"), "동기화 실패: z"},
      {launch_error("이미 게임이 실행 중이에요"), "실행 실패: 이미 게임이 실행 중이에요"},
      {not_implemented("2", "login"), "아직 구현되지 않음 (Phase 2): login"},
      {LauncherError::PriceChanged{}, "가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요."},
      {rejected_error("인증 실패: 흉내"), "인증 실패: 흉내"},
      {other_error("그냥"), "그냥"},
  };
  // message() is compared byte for byte, so the Korean text, spacing and dashes are all part of
  // the contract.
  for (const auto& c : cases) EXPECT_EQ(c.err.message(), c.text);
}

TEST(LauncherError, VariantOrderAndJsonForm) {
  // The indices fix the variant order: auth 0, sync 1, launch 2, not implemented 3, price changed
  // 4, rejected 5, other 6. Reordering the alternatives breaks this test.
  EXPECT_EQ(auth_message("").index(), 0u);
  EXPECT_EQ(sync_other("").index(), 1u);
  EXPECT_EQ(launch_error("").index(), 2u);
  EXPECT_EQ(not_implemented("", "").index(), 3u);
  EXPECT_EQ(LauncherError(LauncherError::PriceChanged{}).index(), 4u);
  EXPECT_EQ(rejected_error("").index(), 5u);
  EXPECT_EQ(other_error("").index(), 6u);
  // The JSON form is one JSON string, quotes and backslashes escaped, Korean kept as UTF-8.
  EXPECT_EQ(other_error("a\"b\\c 가\n").to_json(), "\"a\\\"b\\\\c 가\\n\"");
}

}  // namespace
}  // namespace qv
