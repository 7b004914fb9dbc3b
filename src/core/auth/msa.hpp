// The Microsoft OAuth 2.0 client (public client, consumers tenant): device authorisation, the device
// token polling and the refresh-token grant. It makes its own requests, never follows a redirect, and
// every request can be abandoned by its caller at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/error.hpp"
#include "core/http.hpp"
#include "util/async.hpp"

namespace qv {

inline constexpr const char* kMsScope = "XboxLive.signin offline_access";

// The configured client id (a build setting).
std::string ms_client_id();

struct DeviceAuthorization {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 5;
};

struct TokenAnswer {
  std::string access_token;
  std::optional<std::string> refresh_token;
};

// A failure of an OAuth operation, in four kinds.
struct OAuthError {
  struct ErrorResponse {
    std::string code;  // the "error" of the endpoint's answer, e.g. "invalid_grant"
  };
  struct RequestFailed {
    bool timed_out = false;
  };
  struct ParseFailed {};
  struct Other {
    std::string text;
  };
  std::variant<ErrorResponse, RequestFailed, ParseFailed, Other> v;

  // "Server returned error response", "Request failed", "Failed to parse server response", "Other error: …".
  std::string text() const;
  // The endpoint's error code when the endpoint answered with one.
  const std::string* error_code() const;
};

template <class T>
using OAuthResult = qv::expected<T, OAuthError>;

class MsOAuthClient {
 public:
  // `http` must not follow redirects; each request is limited to `request_limit`.
  MsOAuthClient(std::shared_ptr<http::Client> http, std::string client_id, std::string token_url,
                std::string device_url, std::chrono::milliseconds request_limit);

  async::Task<OAuthResult<DeviceAuthorization>> request_device_code(std::string scope) const;
  async::Task<OAuthResult<TokenAnswer>> refresh(std::string refresh_token, std::string scope) const;
  // Polls the token endpoint for a device code until a token, an error answer or the code's expiry. The
  // deadline runs on the monotonic clock; the interval only ever grows.
  async::Task<OAuthResult<TokenAnswer>> poll_device_token(DeviceAuthorization auth,
                                                          std::shared_ptr<async::Clock> clock) const;
  // One token request of the device grant.
  async::Task<OAuthResult<TokenAnswer>> request_device_token(std::string device_code) const;

 private:
  async::Task<http::Outcome> post_form(std::string url, std::string form) const;
  std::shared_ptr<http::Client> http_;
  std::string client_id_;
  std::string token_url_;
  std::string device_url_;
  std::chrono::milliseconds request_limit_;
};

// Builds the client for the identity platform base; an unreadable address gives the Auth error with
// "token URL 파싱 실패: …" or "device-code URL 파싱 실패: …".
Result<MsOAuthClient> ms_oauth_client(const std::string& msa_base, std::shared_ptr<http::Client> http,
                                      std::string client_id, std::chrono::milliseconds request_limit);

// Sends on the pool; the awaiting task can be cancelled at once, leaving the transfer to end on its own.
async::Task<http::Outcome> send_abandonable(std::shared_ptr<http::Client> http, http::Request request);

// application/x-www-form-urlencoded text of one value.
std::string form_encode(std::string_view value);
// The interval after a poll that got no answer: doubled up to 10 s, never shorter than before.
std::uint64_t interval_after_transport_failure(std::uint64_t interval);

}  // namespace qv
