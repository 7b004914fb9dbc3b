#include "core/api_client.hpp"

#include <chrono>
#include <optional>

#include "core/account_epoch.hpp"

namespace qv {
namespace {

struct RefreshResponse {
  std::string token;
  static auto json_record() { return json::record(json::field("token", &RefreshResponse::token)).with_array_form(); }
};

// The stored launcher token; none when there is none or the store cannot be read.
std::optional<std::string> stored_token(const Services& s) {
  auto t = s.credentials->get(TokenKind::Launcher);
  if (!t) return std::nullopt;
  return *t;
}

// Removes the stored launcher token if it is still `refused` (or none can be read); a token stored
// meanwhile by a sign-in is kept. Failures are ignored.
void forget_refused(const Services& s, const std::string& refused) {
  auto t = s.credentials->get(TokenKind::Launcher);
  if (t && *t && **t != refused) return;
  (void)s.credentials->remove(TokenKind::Launcher);
}

// Stores the renewed launcher token only while no logout came since `epoch` and the store still holds a
// launcher token (a logout that ended before `epoch` was read removed it). False when it was not stored
// because of a logout; a failed write is ignored (the fresh token still serves this request).
bool store_renewed(const Services& s, std::uint64_t epoch, const std::string& fresh) {
  auto write = [&] {
    auto held = s.credentials->get(TokenKind::Launcher);
    if (held && !*held) return false;  // a logout removed it
    (void)s.credentials->set(TokenKind::Launcher, fresh);
    return true;
  };
  bool stored = false;
  process_account_epoch()->commit_if(epoch, [&] { stored = write(); });
  return stored;
}

async::Task<std::optional<std::string>> renew(Services s, std::string old_token) {
  http::Request r;
  r.method = "POST";
  r.url = api_url(s, "refresh");
  r.timeout = std::chrono::seconds(10);
  r.exact_target = true;  // the bearer token never follows a redirect
  r.set_header("Authorization", "Bearer " + old_token);
  auto send = s.http->send(std::move(r));
  auto out = co_await std::move(send);
  if (!out || out->status < 200 || out->status > 299) co_return std::nullopt;
  auto v = json::read<RefreshResponse>(out->body);
  if (!v) co_return std::nullopt;
  co_return std::move(v->token);
}

// Every community request has an overall limit besides the client's stall limit.
constexpr auto kCommunityTimeout = std::chrono::seconds(30);

// An answer whose body broke off after its headers is still an answer: its status decides (a 401 renews
// the token, a refusal reads as refused), and a body that never came whole is unreadable.
http::Outcome judged_by_status(http::Outcome out, const std::string& url) {
  if (out || !out.error().during_body || out.error().status == 0) return out;
  http::Response r;
  r.status = out.error().status;
  r.url = url;
  r.cut_off = out.error().text;
  return r;
}

}  // namespace

std::string api_url(const Services& services, std::string_view path) {
  return services.endpoints.api_base + "/api/minecraft/launcher/" + std::string(path);
}

Result<std::string> load_launcher_token(const Services& services) {
  auto t = services.credentials->get(TokenKind::Launcher);
  if (!t) return Unexpected(std::move(t.error()));
  if (!*t) {
    return Unexpected(auth_message(
        "LAUNCHER_TOKEN_MISSING: 런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입)."));
  }
  return std::move(**t);
}

async::Task<http::Outcome> send_authorized(Services services, http::Request request, std::string token) {
  // The epoch before anything else: a renewed token is stored only while no logout came since.
  const std::uint64_t epoch = process_account_epoch()->value();
  if (!request.timeout) request.timeout = kCommunityTimeout;
  request.exact_target = true;  // the bearer token never follows a redirect
  const std::string url = request.url;
  http::Request again = request;
  request.set_header("Authorization", "Bearer " + token);
  auto send = services.http->send(std::move(request));
  auto sent = co_await std::move(send);
  auto first = judged_by_status(std::move(sent), url);
  if (!first || first->status != 401) co_return first;

  std::string next;
  {
    auto guard = co_await services.refresh_lock->lock();
    auto current = stored_token(services);
    if (current && *current != token) {
      next = *current;  // renewed by another task meanwhile
    } else {
      auto renewal = renew(services, token);
      std::optional<std::string> fresh = co_await std::move(renewal);
      if (fresh) {
        if (!store_renewed(services, epoch, *fresh)) co_return first;  // signed out meanwhile
        next = std::move(*fresh);
      } else {
        auto now = stored_token(services);
        if (!now || *now == token) {
          forget_refused(services, token);
          co_return first;
        }
        next = *now;
      }
    }
  }

  again.set_header("Authorization", "Bearer " + next);
  auto resend = services.http->send(std::move(again));
  auto resent = co_await std::move(resend);
  auto second = judged_by_status(std::move(resent), url);
  if (second && second->status == 401) forget_refused(services, next);
  co_return second;
}

LauncherError request_failed(std::string_view label, const http::TransportError& e) {
  return auth_message(std::string(label) + " 요청 실패: " + e.text);
}
LauncherError request_refused(std::string_view label, const http::Response& r) {
  return auth_message(std::string(label) + " 거부: " + http::status_error(r));
}
LauncherError request_unparsable(std::string_view label, std::string_view why) {
  return auth_message(std::string(label) + " 파싱 실패: " + std::string(why));
}

async::Task<Result<nlohmann::ordered_json>> request_json(Services services, http::Request request, std::string token,
                                                         std::string label) {
  auto send = send_authorized(services, std::move(request), std::move(token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(request_failed(label, out.error()));
  if (http::is_error_status(out->status)) co_return Unexpected(request_refused(label, *out));
  if (out->cut_off) co_return Unexpected(request_unparsable(label, *out->cut_off));
  auto v = json::parse_ordered_json(out->body);
  if (!v) co_return Unexpected(request_unparsable(label, v.error().message()));
  co_return std::move(*v);
}

}  // namespace qv
