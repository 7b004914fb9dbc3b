/*
 * Loads a whole file into memory. download_with_retry sends one prepared GET up to kAttempts times
 * through a Sender, waiting on the services' clock between tries. It returns the body once the
 * status is not an error and, when a digest is expected, the body's hash matches. The shorter
 * overload only wraps the shared HTTP client as that Sender. bearer_allowed decides once, before
 * the loop, whether the Authorization header is attached.
 */
#include "core/download.hpp"

#include <algorithm>
#include <chrono>

#include "core/files.hpp"

namespace qv {
namespace {

constexpr int kAttempts = 4;
constexpr auto kAttemptTimeout = std::chrono::seconds(120);

// Wait before the given attempt (1 or more): 1000 << (attempt - 1) ms, capped at 10 s. Attempts 1,
// 2 and 3 wait 1, 2 and 4 s, so the cap is not reached with four attempts.
std::chrono::milliseconds delay_before(int attempt) {
  long long ms = 1000LL << (attempt - 1);
  return std::chrono::milliseconds(std::min(ms, 10000LL));
}

// At most eight characters (UTF-8 code points) of a digest text, never past its end.
std::string_view prefix8(std::string_view s) {
  // end moves past one lead byte per character and then past any UTF-8 continuation bytes
  // (10xxxxxx). For an ASCII hex digest this is simply the first eight bytes, and a shorter text
  // is returned whole.
  size_t end = 0;
  for (int chars = 0; chars < 8 && end < s.size(); ++chars) {
    ++end;
    while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
  }
  return s.substr(0, end);
}

}  // namespace

std::string digest_mismatch_text(std::string_view label, std::string_view expected, std::string_view actual) {
  return std::string(label) + " SHA 불일치(기대 " + std::string(prefix8(expected)) + "…, 실제 " +
         std::string(prefix8(actual)) + "…)";
}

bool bearer_allowed(std::string_view url, std::string_view site_base) {
  auto target = http::parse_url(url);
  auto site = http::parse_url(site_base);
  // An address with user information is never one of the community's own; parsers also disagree about
  // where such an authority ends ("https://a\\@b/"), so no token goes there.
  if (!target || !site || target->scheme != "https" || target->has_userinfo) return false;
  const std::string& host = target->host;
  const std::string& domain = site->host;
  // Otherwise the host must end with "." plus the site host. For site "example.org",
  // "cdn.example.org" passes because the byte before the suffix is '.', while "badexample.org"
  // does not.
  if (host == domain) return true;
  return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

async::Task<Result<std::string>> download_with_retry(Services services, std::string url, std::string label,
                                                     std::optional<std::string> bearer,
                                                     std::optional<ExpectedDigest> expected) {
  Sender send = [client = services.http](http::Request r) { return client->send(std::move(r)); };
  auto download = download_with_retry(std::move(services), std::move(url), std::move(label), std::move(bearer),
                                      std::move(expected), std::move(send));
  Result<std::string> out = co_await std::move(download);
  co_return out;
}

async::Task<Result<std::string>> download_with_retry(Services services, std::string url, std::string label,
                                                     std::optional<std::string> bearer,
                                                     std::optional<ExpectedDigest> expected, Sender send) {
  std::string last_failure;
  bool last_was_mismatch = false;
  http::Request req = http::Request::get(url);
  req.timeout = kAttemptTimeout;
  // A slow mirror may pause; only the attempt's own limit ends it.
  req.stall_timeout = kAttemptTimeout;
  // The header is set once on the shared request, so every attempt sends it or none does.
  if (bearer && bearer_allowed(url, services.endpoints.site_base)) req.set_header("Authorization", "Bearer " + *bearer);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) co_await services.clock->sleep_for(delay_before(attempt));
    // Reset on each attempt so that only the last attempt's outcome chooses between the
    // verification error and the general failure below.
    last_was_mismatch = false;
    auto sending = send(req);
    auto out = co_await std::move(sending);
    if (!out) {
      last_failure = (out.error().during_body ? "본문 수신 실패: " : "요청 실패: ") + out.error().text;
      if (out.error().body_over_limit) break;  // a body that long does not shrink on another try
      continue;
    }
    if (http::is_error_status(out->status)) {
      last_failure = "HTTP 오류: " + http::status_error(*out);
      continue;
    }
    if (!expected) co_return std::move(out->body);
    auto digest = hash_hex(expected->algorithm, out->body);
    // A failure to compute the hash ends the download at once, with no further attempts.
    if (!digest) co_return Unexpected(std::move(digest.error()));
    if (*digest == expected->hex) co_return std::move(out->body);
    last_failure = digest_mismatch_text(label, expected->hex, *digest);
    last_was_mismatch = true;
  }
  if (last_was_mismatch) {
    co_return Unexpected(sync_error(ManifestError{ManifestError::DownloadVerification{url}}));
  }
  co_return Unexpected(sync_other(label + " 다운로드 실패(" + std::to_string(kAttempts) + "회 시도): " + last_failure));
}

}  // namespace qv
