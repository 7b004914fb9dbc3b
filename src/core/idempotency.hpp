// Idempotent community posts: one key per pending operation, sent as "X-Idempotency-Key" and kept until the
// operation has a final answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv {

// "lch-{ns}-{pid}-{seq}", each number in lower-case hexadecimal; ns is 0 before 1970.
std::string format_idempotency_key(std::chrono::system_clock::time_point now, std::uint32_t pid, std::uint64_t seq);

// Whether the key of an operation stays after an answer with this status: it goes after 2xx and after a
// 4xx other than 408 and 409, and stays otherwise.
bool keeps_idempotency_key(long status);

// The table from operation fingerprint to key, and the key sequence.
class IdempotencyKeys {
 public:
  // The fingerprint's key, made (from the time, the process id and the next sequence value) when missing.
  std::string key_for(const std::string& fingerprint, std::chrono::system_clock::time_point now);
  void forget(const std::string& fingerprint);
  std::optional<std::string> find(const std::string& fingerprint);

 private:
  std::mutex mu_;
  std::map<std::string, std::string> keys_;
  std::atomic<std::uint64_t> seq_{0};
};

// Sends the prepared POST (JSON body and content type set, no authorisation) through send_authorized with
// the operation's key. A transport failure is "{label} 요청 실패: {}" and keeps the key; any response is
// answered unchecked.
async::Task<Result<http::Response>> post_json_idempotent(Services services, http::Request request, std::string token,
                                                         std::string label, std::string fingerprint);

}  // namespace qv
