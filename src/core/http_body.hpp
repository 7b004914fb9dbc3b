// The body of one transfer as it arrives, held to a limit. Shared by the single and the multi client.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/http_limits.hpp"

namespace qv::http::detail {

struct BodyBuffer {
  std::string body;
  std::size_t limit = kMaxAnswerBytes;
  bool over_limit = false;
  bool declared_over_limit = false;

  // Takes one piece of the body; false (nothing taken) once the body passes the limit. The first piece
  // checks the declared length and makes room for it, so a body of known size is stored without regrowth.
  bool take(std::string_view piece, const std::vector<Header>& headers) {
    if (body.empty()) {
      std::uint64_t declared = 0;
      bool coded = false;  // a declared length then counts the coded bytes, not the body taken here
      for (const auto& h : headers) {
        if (h.name.size() == 16 && iequal_ascii(h.name, "content-encoding") && h.value != "identity") coded = true;
        if (h.name.size() != 14 || !iequal_ascii(h.name, "content-length")) continue;
        const char* end = h.value.data() + h.value.size();
        if (std::from_chars(h.value.data(), end, declared).ec != std::errc()) declared = 0;
      }
      if (coded) declared = 0;
      if (declared > limit) {
        over_limit = declared_over_limit = true;
        return false;
      }
      if (declared > 0) body.reserve(static_cast<std::size_t>(declared));
    }
    if (piece.size() > limit - body.size()) {
      over_limit = true;
      std::string().swap(body);
      return false;
    }
    body.append(piece);
    return true;
  }

  static bool iequal_ascii(std::string_view a, std::string_view lower) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      char c = a[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[i]) return false;
    }
    return true;
  }
};

}  // namespace qv::http::detail
