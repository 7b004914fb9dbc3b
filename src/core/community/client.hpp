// What every community command shares: the address of an id, the three failure texts under the command's
// label, typed and pass-through reads of one GET or POST, and the gacha pools with a pull in flight.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/api_client.hpp"
#include "core/community/records.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::community {

// Every byte outside A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

// The id as one path segment. An id that is empty, "." or ".." would name another path and is refused
// with the label's " 요청 실패: " text.
Result<std::string> id_segment(std::string_view label, std::string_view id);

// The query of the auction listings, appended as given; a "#", a blank or a control character would cut
// or break the address and is refused with the label's " 요청 실패: " text.
Result<std::string> listing_query(std::string_view label, std::string_view query);

// The answer as the interface receives it, or the failure of a response that was not refused:
// a body cut off after its headers, or one that does not read, fails with " 파싱 실패: ".
Result<std::string> value_answer(std::string_view label, const http::Response& r);
template <class T>
Result<std::string> typed_answer(std::string_view label, const http::Response& r) {
  if (r.cut_off) return Unexpected(request_unparsable(label, *r.cut_off));
  auto text = typed_text<T>(r.body);
  if (!text) return Unexpected(request_unparsable(label, text.error().message()));
  return std::move(*text);
}

// One authorised request judged by the plain rule: transport failure, refused status (400-599), then the
// body as a pass-through value.
async::Task<Result<std::string>> request_value(Services services, http::Request request, std::string token,
                                               std::string label);

// The same, the body read as T and written back in declaration order.
template <class T>
async::Task<Result<std::string>> request_typed(Services services, http::Request request, std::string token,
                                               std::string label) {
  auto send = send_authorized(services, std::move(request), std::move(token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(request_failed(label, out.error()));
  if (http::is_error_status(out->status)) co_return Unexpected(request_refused(label, *out));
  co_return typed_answer<T>(label, *out);
}

// Gacha pools with a pull in flight: a second pull of the same pool is refused until the first has its
// answer (a double click must not pull twice); other pools stay free.
class PullsInFlight {
 public:
  // False when the pool already has a pull in flight.
  bool begin(const std::string& pool);
  void end(const std::string& pool);

  // Holds a pool for the life of one pull.
  class Hold {
   public:
    Hold(PullsInFlight& owner, std::string pool) : owner_(&owner), pool_(std::move(pool)) {}
    Hold(Hold&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), pool_(std::move(o.pool_)) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (owner_) owner_->end(pool_);
    }

   private:
    PullsInFlight* owner_;
    std::string pool_;
  };
  std::optional<Hold> hold(const std::string& pool) {
    if (!begin(pool)) return std::nullopt;
    return std::optional<Hold>(std::in_place, *this, pool);
  }

 private:
  std::mutex mu_;
  std::set<std::string> pools_;
};

// The process-wide set.
PullsInFlight& pulls_in_flight();

}  // namespace qv::community
