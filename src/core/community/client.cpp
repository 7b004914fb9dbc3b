/*
 * Builds the pieces of community requests and judges their answers. An id becomes one
 * percent-encoded path segment, and a listing query is checked byte by byte before it goes into an
 * address. An authorised request is judged in order: transport failure, then error status, then
 * the body read as canonical pass-through text. A process-wide set, guarded by a mutex, records
 * which gacha pools have a pull in flight.
 */
#include "core/community/client.hpp"

namespace qv::community {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The cast to unsigned char keeps bytes from 0x80 up non-negative, so the shifts below index
    // kHex within its 16 digits.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      // The high nibble comes first, so byte 0x2F becomes "%2F" and a space becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

Result<std::string> id_segment(std::string_view label, std::string_view id) {
  // These ids are checked before encoding because "." and ".." hold only unreserved bytes, so
  // percent_encode would pass them through unchanged as a path step.
  if (id.empty() || id == "." || id == "..") {
    return Unexpected(
        auth_message(std::string(label) + " 요청 실패: 주소에 쓸 수 없는 id \"" + std::string(id) + "\""));
  }
  return percent_encode(id);
}

Result<std::string> listing_query(std::string_view label, std::string_view query) {
  for (char ch : query) {
    const auto c = static_cast<unsigned char>(ch);
    // Every byte up to 0x20 fails, including space and all control bytes, as does DEL and "#".
    // Bytes from 0x80 up pass.
    if (c <= 0x20 || c == 0x7F || c == '#') {
      return Unexpected(auth_message(std::string(label) + " 요청 실패: 주소에 쓸 수 없는 문자가 든 query"));
    }
  }
  return std::string(query);
}

Result<std::string> value_answer(std::string_view label, const http::Response& r) {
  if (r.cut_off) return Unexpected(request_unparsable(label, *r.cut_off));
  auto text = pass_through_text(r.body);
  if (!text) return Unexpected(request_unparsable(label, text.error().message()));
  return std::move(*text);
}

async::Task<Result<std::string>> request_value(Services services, http::Request request, std::string token,
                                               std::string label) {
  auto send = send_authorized(services, std::move(request), std::move(token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(request_failed(label, out.error()));
  if (http::is_error_status(out->status)) co_return Unexpected(request_refused(label, *out));
  co_return value_answer(label, *out);
}

bool PullsInFlight::begin(const std::string& pool) {
  std::lock_guard lk(mu_);
  // The second member of insert's result is false when the pool is already in the set. That is how
  // a second pull of the same pool is refused while the first is still held.
  return pools_.insert(pool).second;
}

void PullsInFlight::end(const std::string& pool) {
  std::lock_guard lk(mu_);
  pools_.erase(pool);
}

PullsInFlight& pulls_in_flight() {
  // A function-local static is built on first call, thread-safely, and shared by every caller for
  // the rest of the process.
  static PullsInFlight p;
  return p;
}

}  // namespace qv::community
