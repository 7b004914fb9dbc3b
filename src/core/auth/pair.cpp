/*
 * Asks the community backend whether the Minecraft account just signed in matches the pair tied to
 * the stored launcher token. It POSTs the uuid to verify-pair through send_authorized, maps
 * transport failures, error statuses and unreadable answers to Auth messages, and returns success
 * on ok. On a refusal it first writes a diagnostic block to stderr that sets the actual uuid
 * beside the expected pair when the backend sent one. It then maps three known reasons to
 * structured PairError values and any other reason to a text message.
 */
#include "core/auth/pair.hpp"

#include <cstdio>

#include "core/api_answer.hpp"
#include "core/api_client.hpp"

namespace qv {

async::Task<Result<void>> verify_pair(Services services, std::string mc_uuid) {
  auto token = services.credentials->get(TokenKind::Launcher);
  // A store read failure ends the check with the store's own error; an empty token is refused
  // below without a request.
  if (!token) co_return Unexpected(std::move(token.error()));
  if (!*token)
    co_return Unexpected(auth_message("런처 토큰 없음 — 먼저 Discord 연동이 필요합니다(계정 화면에서 연동)."));
  http::Request r =
      http::Request::post_json(api_url(services, "verify-pair"), nlohmann::json{{"mcUuid", mc_uuid}}.dump());
  auto out = co_await send_authorized(services, std::move(r), std::move(**token));
  if (!out) co_return Unexpected(auth_message("페어 검증 요청 실패: " + out.error().text));
  if (http::is_error_status(out->status))
    co_return Unexpected(auth_message("페어 검증 거부(토큰 만료?): " + http::status_error(*out)));
  auto answer = read_answer<VerifyPairResponse>(*out);
  if (!answer) co_return Unexpected(auth_message("페어 검증 응답 파싱 실패: " + answer.error().message()));
  if (answer->ok) co_return Result<void>{};

  // A missing reason becomes UNKNOWN; that value matches none of the structured cases and ends in
  // the text message.
  const std::string reason = answer->reason.value_or("UNKNOWN");
  const std::string message = answer->message.value_or("페어 검증 실패 — 사용자 안내 메시지 누락.");
  std::string block = "[mc-launcher] verify-pair " + reason + "\n";
  if (answer->expected) {
    block += "  actual   : uuid=" + mc_uuid + " (방금 MS 로그인한 계정)\n";
    block += "  expected : uuid=" + answer->expected->mc_uuid + " username=" + answer->expected->mc_username +
             " (Discord 에 연결된 DB 페어)\n";
  } else {
    block += "  actual : uuid=" + mc_uuid + "\n";
    block += "  expected : (none — DB 가 expected 미동봉)\n";
  }
  // fwrite with the explicit size writes the whole block, and fflush pushes it out before the
  // error is returned.
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);

  if (reason == "PAIR_MISMATCH") {
    // Without an expected pair, the Mismatch carries an empty expected uuid and no username.
    PairError::Mismatch m{mc_uuid, answer->expected ? answer->expected->mc_uuid : std::string(),
                          answer->expected ? std::optional(answer->expected->mc_username) : std::nullopt};
    co_return Unexpected(LauncherError::Auth{PairError{std::move(m)}});
  }
  if (reason == "MC_NOT_FOUND") co_return Unexpected(LauncherError::Auth{PairError{PairError::NotFound{}}});
  if (reason == "NO_LINK") co_return Unexpected(LauncherError::Auth{PairError{PairError::NoLinkedMc{}}});
  // Any other reason, for example "X", gives "[X] " followed by the backend message or the
  // fallback text.
  co_return Unexpected(auth_message("[" + reason + "] " + message));
}

}  // namespace qv
