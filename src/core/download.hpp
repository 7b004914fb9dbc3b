// Fetching a whole file into memory with retries and an optional digest check.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv {

struct ExpectedDigest {
  std::string algorithm;  // "sha1" or "sha256"
  std::string hex;        // lower-case hexadecimal
};

// Whether a bearer token may go to `url`: an https address whose host, in lower case, is the host of
// `site_base` or a subdomain of it, without user information.
bool bearer_allowed(std::string_view url, std::string_view site_base);

// "{label} SHA 불일치(기대 {}…, 실제 {}…)" with at most eight characters of each digest text.
std::string digest_mismatch_text(std::string_view label, std::string_view expected, std::string_view actual);

// Up to four attempts (waits of 1, 2 and 4 s between them, taken from the services' clock), 120 s each.
// The bearer token goes only where bearer_allowed() says. Fails with a Sync error.
async::Task<Result<std::string>> download_with_retry(Services services, std::string url, std::string label,
                                                     std::optional<std::string> bearer,
                                                     std::optional<ExpectedDigest> expected);

// The same, with every attempt sent through `send` instead of the services' shared client (bulk downloads
// use a client of their own that keeps many transfers in flight).
using Sender = std::function<async::Task<http::Outcome>(http::Request)>;
async::Task<Result<std::string>> download_with_retry(Services services, std::string url, std::string label,
                                                     std::optional<std::string> bearer,
                                                     std::optional<ExpectedDigest> expected, Sender send);

}  // namespace qv
