// Reading the body of a community answer that was judged by its status (see send_authorized).
#pragma once

#include <nlohmann/json.hpp>

#include "core/http.hpp"
#include "util/json/record.hpp"

namespace qv {

// The body read as T. An answer cut off after its headers (a body past its limit among them) fails with why
// it was cut off, which the caller words as its parse failure.
template <class T>
json::Expected<T> read_answer(const http::Response& r) {
  if (r.cut_off) return json::fail(*r.cut_off);
  return json::read<T>(r.body);
}

// The same for a free JSON value (keys as sent).
inline json::Expected<nlohmann::ordered_json> read_answer_json(const http::Response& r) {
  if (r.cut_off) return json::fail(*r.cut_off);
  return json::parse_ordered_json(r.body);
}

}  // namespace qv
