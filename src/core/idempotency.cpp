/*
 * Gives each pending community POST one idempotency key and reuses it for every retry with the
 * same fingerprint until an answer settles it. post_json_idempotent gets the key from key_for,
 * which looks it up or makes it under the mutex. It sets the key as a header before
 * send_authorized. After a response, it drops the key when keeps_idempotency_key calls the status
 * final.
 */
#include "core/idempotency.hpp"

#include <unistd.h>

#include <cstdio>

#include "core/api_client.hpp"

namespace qv {
namespace {

// 17 bytes hold the 16 hex digits of any 64-bit value plus the terminator, so snprintf never
// truncates.
std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string format_idempotency_key(std::chrono::system_clock::time_point now, std::uint32_t pid, std::uint64_t seq) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A clock before 1970 gives a negative count, which is clamped to 0 rather than wrapped into a
  // huge unsigned value.
  std::uint64_t n = ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
  return "lch-" + hex(n) + "-" + hex(pid) + "-" + hex(seq);
}

bool keeps_idempotency_key(long status) {
  if (status >= 200 && status <= 299) return false;
  if (status == 408 || status == 409) return true;
  // Examples: 201 drops the key, 404 drops it, while 409, 503, 302 and 100 keep it, because only
  // 2xx and 4xx other than 408 and 409 count as final.
  return !(status >= 400 && status <= 499);
}

std::string IdempotencyKeys::key_for(const std::string& fingerprint, std::chrono::system_clock::time_point now) {
  std::lock_guard lk(mu_);
  auto it = keys_.find(fingerprint);
  if (it != keys_.end()) return it->second;
  // A sequence value is taken only when the fingerprint is new, so repeated lookups consume no
  // numbers.
  std::string key = format_idempotency_key(now, static_cast<std::uint32_t>(::getpid()), seq_.fetch_add(1));
  keys_.emplace(fingerprint, key);
  return key;
}

void IdempotencyKeys::forget(const std::string& fingerprint) {
  std::lock_guard lk(mu_);
  keys_.erase(fingerprint);
}

std::optional<std::string> IdempotencyKeys::find(const std::string& fingerprint) {
  std::lock_guard lk(mu_);
  auto it = keys_.find(fingerprint);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

async::Task<Result<http::Response>> post_json_idempotent(Services services, http::Request request, std::string token,
                                                         std::string label, std::string fingerprint) {
  std::string key = services.idempotency->key_for(fingerprint, services.clock->system_now());
  request.set_header("X-Idempotency-Key", key);
  auto send = send_authorized(services, std::move(request), std::move(token));
  auto out = co_await std::move(send);
  // A transport failure returns before forget, so the next try with this fingerprint sends the
  // same key.
  if (!out) co_return Unexpected(request_failed(label, out.error()));
  if (!keeps_idempotency_key(out->status)) services.idempotency->forget(fingerprint);
  co_return std::move(*out);
}

}  // namespace qv
