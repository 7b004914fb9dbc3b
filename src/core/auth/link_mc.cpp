/*
 * Sends the community backend the Minecraft account to link. post_link_mc reads the stored
 * launcher token and POSTs the uuid and username as JSON through send_authorized. It turns a
 * transport failure, an error status, an unreadable body or an answer with ok false into an Auth
 * error whose text starts with the path. link_mc wraps one such post in the sign-in slot: it takes
 * the slot under the given intent name without waiting, refuses with the busy text when another
 * intent holds it, and frees its own generation after the post, whatever the post returned.
 */
#include "core/auth/link_mc.hpp"

#include <nlohmann/json.hpp>

#include "core/api_answer.hpp"
#include "core/api_client.hpp"

namespace qv {

async::Task<Result<void>> post_link_mc(Services services, std::string path, std::string mc_uuid,
                                       std::string mc_username) {
  auto token = services.credentials->get(TokenKind::Launcher);
  // A store that cannot be read ends the command with its own error; an empty value below means no
  // launcher token is stored; neither case sends a request.
  if (!token) co_return Unexpected(std::move(token.error()));
  if (!*token)
    co_return Unexpected(auth_message("런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입)."));
  // ordered_json keeps insertion order, so the dumped body always lists mcUuid before mcUsername.
  nlohmann::ordered_json body;
  body["mcUuid"] = std::move(mc_uuid);
  body["mcUsername"] = std::move(mc_username);
  http::Request request = http::Request::post_json(services.endpoints.api_base + path, body.dump());
  auto sending = send_authorized(services, std::move(request), std::move(**token));
  auto out = co_await std::move(sending);
  if (!out) co_return Unexpected(auth_message(path + " 요청 실패: " + out.error().text));
  if (http::is_error_status(out->status))
    co_return Unexpected(auth_message(path + " 거부(토큰 만료?): " + http::status_error(*out)));
  auto answer = read_answer<LinkMcResponse>(*out);
  if (!answer) co_return Unexpected(auth_message(path + " 응답 파싱 실패: " + answer.error().message()));
  // With ok false, a reason "X" and no message gives "[X] " followed by the fallback text; a
  // missing reason becomes UNKNOWN.
  if (answer->ok) co_return Result<void>{};
  co_return Unexpected(auth_message("[" + answer->reason.value_or("UNKNOWN") + "] " +
                                    answer->message.value_or("연동 실패 — 사용자 안내 메시지 누락.")));
}

async::Task<Result<void>> link_mc(Services services, std::shared_ptr<AuthLockState> lock, std::string intent,
                                  std::string path, std::string mc_uuid, std::string mc_username) {
  auto taking = acquire_intent(lock, intent, services.clock->steady_now());
  Acquired acquired = co_await std::move(taking);
  // Index 1 holds the name of the current holder; nothing is posted and that holder keeps the
  // slot.
  if (acquired.index() == 1) co_return Unexpected(auth_message(busy_text(std::get<1>(acquired))));
  auto posting = post_link_mc(std::move(services), std::move(path), std::move(mc_uuid), std::move(mc_username));
  Result<void> result = co_await std::move(posting);
  // Release runs whether the post succeeded or failed, and it clears the slot only while the slot
  // still carries this generation. A slot emptied meanwhile by a cancel or time-out, and retaken
  // by another intent, is left alone.
  auto releasing = release_intent(lock, std::get<0>(acquired).generation);
  co_await std::move(releasing);
  co_return result;
}

}  // namespace qv
