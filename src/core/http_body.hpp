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
      // With a content coding the declared length counts the coded bytes, not the body taken here.
      const auto coding = find_header(headers, "Content-Encoding");
      const auto length = find_header(headers, "Content-Length");
      if (length && (!coding || *coding == "identity")) {
        const char* end = length->data() + length->size();
        if (std::from_chars(length->data(), end, declared).ec != std::errc()) declared = 0;
      }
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
};

}  // namespace qv::http::detail
