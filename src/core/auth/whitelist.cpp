/*
 * Asks the API for the player's whitelist status with a launcher token as bearer and turns each
 * failure, whether transport, refused status or an answer that does not parse, into an auth
 * message of its own. fetch_whitelist_status takes the token from the credential store and hands
 * it to request_whitelist_status.
 */
#include "core/auth/whitelist.hpp"

#include "core/api_answer.hpp"
#include "core/api_client.hpp"

namespace qv {

async::Task<Result<WhitelistStatus>> request_whitelist_status(Services services, std::string launcher_token) {
  http::Request r = http::Request::get(api_url(services, "whitelist-status"));
  auto out = co_await send_authorized(services, std::move(r), std::move(launcher_token));
  if (!out) co_return Unexpected(auth_message("whitelist-status 요청 실패: " + out.error().text));
  // An error status is reported with the status text and never parsed as an answer.
  if (http::is_error_status(out->status))
    co_return Unexpected(auth_message("whitelist-status 거부(토큰 만료?): " + http::status_error(*out)));
  auto status = read_answer<WhitelistStatus>(*out);
  if (!status) co_return Unexpected(auth_message("whitelist-status 파싱 실패: " + status.error().message()));
  co_return std::move(*status);
}

async::Task<Result<WhitelistStatus>> fetch_whitelist_status(Services services) {
  auto token = services.credentials->get(TokenKind::Launcher);
  if (!token) co_return Unexpected(std::move(token.error()));
  // A store read that fails passes its own error through; an empty store gets the sign-in hint
  // instead.
  if (!*token) co_return Unexpected(auth_message("런처 토큰 없음 — 먼저 Discord 로그인/연동이 필요합니다"));
  auto status = co_await request_whitelist_status(std::move(services), std::move(**token));
  co_return status;
}

}  // namespace qv
