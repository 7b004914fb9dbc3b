/*
 * Talks to the Microsoft identity platform's token and device-code endpoints with form-encoded
 * POSTs. Each request goes through post_form, which pins the target and hands the transfer to
 * send_abandonable: a spawned task runs the send and drops the outcome into a one-slot channel, so
 * the awaiting coroutine can be cancelled without waiting for the transfer. read_answer turns an
 * outcome into a JSON object or an OAuthError, and read_token and request_device_code pick fields
 * from it. poll_device_token repeats request_device_token until a token, a final error or the
 * deadline.
 */
#include "core/auth/msa.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <nlohmann/json.hpp>

#include "core/endpoints.hpp"
#include "util/json/record.hpp"

namespace qv {
namespace {

namespace asio = boost::asio;

constexpr const char* kDeviceGrant = "urn:ietf:params:oauth:grant-type:device_code";
// A bound on the server's expiry and interval (a year), so that the time arithmetic cannot overflow.
constexpr std::uint64_t kMaxWaitSeconds = 365ULL * 24 * 3600;

// The answer of one transfer, handed from the task that runs it to the task that waits for it.
struct Delivery {
  // Capacity 1 with a single try_send means the send always fits, and the outcome waits in the
  // buffer even if no receiver is waiting yet.
  explicit Delivery(async::Executor ex) : channel(ex, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code, http::Outcome)> channel;
};

async::Task<void> deliver(std::shared_ptr<Delivery> d, std::shared_ptr<http::Client> http, http::Request r) {
  http::Outcome out = co_await http->send(std::move(r));
  // try_send never blocks. If the waiter has gone, the outcome stays buffered and is freed with
  // the last shared_ptr to the Delivery.
  d->channel.try_send(boost::system::error_code{}, std::move(out));
}

// A body of the token endpoint: a JSON value on success; an error answer, an unreadable answer or no
// answer otherwise.
OAuthResult<nlohmann::json> read_answer(const http::Outcome& out) {
  // An over-limit body counts as a parse failure, not a request failure, so poll_device_token
  // returns it instead of retrying.
  if (!out && out.error().body_over_limit) return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
  if (!out) return qv::unexpected(OAuthError{OAuthError::RequestFailed{out.error().timed_out}});
  auto body = json::parse_json(out->body);
  const bool success = out->status >= 200 && out->status <= 299;
  // On a non-2xx status, only a string "error" member gives ErrorResponse. For example, 400 with
  // {"error":"authorization_pending"} yields that code, while 400 with an HTML body or a numeric
  // error yields ParseFailed.
  if (!success) {
    if (body && body->is_object()) {
      auto e = body->find("error");
      if (e != body->end() && e->is_string())
        return qv::unexpected(OAuthError{OAuthError::ErrorResponse{e->get<std::string>()}});
    }
    return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
  }
  if (!body || !body->is_object()) return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
  return std::move(*body);
}

const std::string* text_at(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint64_t> count_at(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // Only an unsigned JSON integer counts; a negative number, a float such as 5.0 or the string "5"
  // gives nullopt.
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

OAuthResult<TokenAnswer> read_token(const http::Outcome& out) {
  auto j = read_answer(out);
  if (!j) return qv::unexpected(std::move(j.error()));
  const std::string* access = text_at(*j, "access_token");
  if (!access) return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
  TokenAnswer t{*access, std::nullopt};
  // refresh_token may be missing or null; any other non-string value makes the whole answer
  // unreadable.
  if (auto it = j->find("refresh_token"); it != j->end() && !it->is_null()) {
    if (!it->is_string()) return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
    t.refresh_token = it->get<std::string>();
  }
  return t;
}

bool valid_url(const std::string& url) {
  auto p = http::parse_url(url);
  // Parsing alone is not enough: the scheme must be http or https and the host non-empty.
  return p && (p->scheme == "https" || p->scheme == "http") && !p->host.empty();
}

}  // namespace

std::string ms_client_id() { return endpoints_config::kMsClientId; }

std::string OAuthError::text() const {
  // The cases follow the variant's order: ErrorResponse, RequestFailed, ParseFailed, then Other.
  switch (v.index()) {
    case 0:
      return "Server returned error response";
    case 1:
      return "Request failed";
    case 2:
      return "Failed to parse server response";
    default:
      return "Other error: " + std::get<Other>(v).text;
  }
}

const std::string* OAuthError::error_code() const {
  auto* e = std::get_if<ErrorResponse>(&v);
  return e ? &e->code : nullptr;
}

std::string form_encode(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Iterating as unsigned char keeps bytes above 127 non-negative for the shifts. ASCII letters,
  // digits and - . _ * are kept, a space becomes +, and every other byte becomes % and two
  // upper-case hex digits. For example, "a b/c" becomes "a+b%2Fc".
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::uint64_t interval_after_transport_failure(std::uint64_t interval) {
  // The interval is doubled, capped at 10, and never lowered: 3 gives 6, 5 gives 10, 7 gives 10,
  // 12 stays 12.
  return std::max(interval, std::min<std::uint64_t>(interval * 2, 10));
}

async::Task<http::Outcome> send_abandonable(std::shared_ptr<http::Client> http, http::Request request) {
  auto ex = co_await asio::this_coro::executor;
  auto d = std::make_shared<Delivery>(ex);
  async::spawn(ex, deliver(d, std::move(http), std::move(request)));
  // as_tuple hands a channel error back as ec instead of throwing it.
  auto [ec, out] = co_await d->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  // deliver only ever sends a success code, so a non-zero ec comes from the channel, not from the
  // transfer.
  if (ec) co_return qv::unexpected(http::TransportError{"요청 취소"});
  co_return std::move(out);
}

MsOAuthClient::MsOAuthClient(std::shared_ptr<http::Client> http, std::string client_id, std::string token_url,
                             std::string device_url, std::chrono::milliseconds request_limit)
    : http_(std::move(http)),
      client_id_(std::move(client_id)),
      token_url_(std::move(token_url)),
      device_url_(std::move(device_url)),
      request_limit_(request_limit) {}

async::Task<http::Outcome> MsOAuthClient::post_form(std::string url, std::string form) const {
  http::Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(form);
  r.timeout = request_limit_;
  // The body carries a refresh token or a device code: it goes to this address only, never on to wherever
  // a redirect points (a 3xx is the answer, and a failure).
  r.exact_target = true;
  r.set_header("Content-Type", "application/x-www-form-urlencoded");
  r.set_header("Accept", "application/json");
  http::Outcome out = co_await send_abandonable(http_, std::move(r));
  co_return out;
}

async::Task<OAuthResult<DeviceAuthorization>> MsOAuthClient::request_device_code(std::string scope) const {
  std::string form = "client_id=" + form_encode(client_id_) + "&scope=" + form_encode(scope);
  http::Outcome out = co_await post_form(device_url_, std::move(form));
  auto j = read_answer(out);
  if (!j) co_return qv::unexpected(std::move(j.error()));
  const std::string* device = text_at(*j, "device_code");
  const std::string* user = text_at(*j, "user_code");
  const std::string* uri = text_at(*j, "verification_uri");
  // verification_url is used only when verification_uri is absent altogether; a present but
  // non-string verification_uri stays null and fails the check below.
  if (!uri && !j->contains("verification_uri")) uri = text_at(*j, "verification_url");
  auto expires = count_at(*j, "expires_in");
  if (!device || !user || !uri || !expires) co_return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
  // The interval is 5 seconds unless the answer carries a usable one.
  DeviceAuthorization a{*device, *user, *uri, *expires, 5};
  if (auto it = j->find("interval"); it != j->end() && !it->is_null()) {
    auto interval = count_at(*j, "interval");
    // A present interval that is not an unsigned integer fails the whole authorisation instead of
    // falling back to 5.
    if (!interval) co_return qv::unexpected(OAuthError{OAuthError::ParseFailed{}});
    if (*interval > 0) a.interval = *interval;  // 0 would poll without a pause: counts as absent
  }
  co_return a;
}

async::Task<OAuthResult<TokenAnswer>> MsOAuthClient::refresh(std::string refresh_token, std::string scope) const {
  std::string form = "grant_type=refresh_token&refresh_token=" + form_encode(refresh_token) +
                     "&client_id=" + form_encode(client_id_) + "&scope=" + form_encode(scope);
  http::Outcome out = co_await post_form(token_url_, std::move(form));
  co_return read_token(out);
}

async::Task<OAuthResult<TokenAnswer>> MsOAuthClient::request_device_token(std::string device_code) const {
  std::string form = std::string("grant_type=") + form_encode(kDeviceGrant) +
                     "&device_code=" + form_encode(device_code) + "&client_id=" + form_encode(client_id_);
  http::Outcome out = co_await post_form(token_url_, std::move(form));
  co_return read_token(out);
}

async::Task<OAuthResult<TokenAnswer>> MsOAuthClient::poll_device_token(DeviceAuthorization auth,
                                                                       std::shared_ptr<async::Clock> clock) const {
  // Expiry and interval are both clamped to a year before any arithmetic. The deadline is checked
  // before each request; once it has passed, expired_token is reported locally without asking the
  // server.
  const auto deadline = clock->steady_now() + std::chrono::seconds(std::min(auth.expires_in, kMaxWaitSeconds));
  std::uint64_t interval = std::min(auth.interval, kMaxWaitSeconds);
  for (;;) {
    if (clock->steady_now() > deadline)
      co_return qv::unexpected(OAuthError{OAuthError::ErrorResponse{"expired_token"}});
    auto answer = co_await request_device_token(auth.device_code);
    if (answer) co_return answer;
    const OAuthError& e = answer.error();
    if (const std::string* code = e.error_code()) {
      // slow_down adds 5 seconds each time (5, 10, 15, ...) up to the cap. authorization_pending
      // keeps the interval, and any other code ends polling with that answer.
      if (*code == "slow_down")
        interval = std::min(interval + 5, kMaxWaitSeconds);
      else if (*code != "authorization_pending")
        co_return answer;
    } else if (std::holds_alternative<OAuthError::RequestFailed>(e.v)) {
      // Only a request that got no answer is retried; ParseFailed and Other are returned at once.
      interval = interval_after_transport_failure(interval);
    } else {
      co_return answer;
    }
    co_await clock->sleep_for(std::chrono::seconds(interval));
  }
}

Result<MsOAuthClient> ms_oauth_client(const std::string& msa_base, std::shared_ptr<http::Client> http,
                                      std::string client_id, std::chrono::milliseconds request_limit) {
  std::string token_url = msa_base + "/consumers/oauth2/v2.0/token";
  std::string device_url = msa_base + "/consumers/oauth2/v2.0/devicecode";
  // Both URLs are checked once here, so later requests never start from an unparsable address; the
  // text names the one that failed.
  if (!valid_url(token_url)) return Unexpected(auth_message("token URL 파싱 실패: " + token_url));
  if (!valid_url(device_url)) return Unexpected(auth_message("device-code URL 파싱 실패: " + device_url));
  return MsOAuthClient(std::move(http), std::move(client_id), std::move(token_url), std::move(device_url),
                       request_limit);
}

}  // namespace qv
