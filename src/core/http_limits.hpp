// How much of an answer is read into memory or onto the disk.
#pragma once

#include <cstddef>
#include <string>

namespace qv::http {

// The most bytes of an answer read into memory when a request names no limit of its own (API answers:
// community, Microsoft, Xbox, Minecraft services, session server, gate, manifests, push frames).
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{4} << 20;
// The most bytes of a download whose manifest gives no size.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t{256} << 20;

// The text of a body that passed its limit, naming the limit: "응답 본문이 한도(4 MiB)를 넘었습니다".
std::string over_limit_text(std::size_t limit);

}  // namespace qv::http
