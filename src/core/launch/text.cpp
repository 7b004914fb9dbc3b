/*
 * Splits a byte stream into lines across calls: feed keeps the unfinished tail in pending_ and
 * prepends it to the next line it completes, and take_pending hands out whatever tail remains.
 */
#include "core/launch/text.hpp"

namespace qv::launch {

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) break;
    std::string line = std::move(pending_);
    pending_.clear();
    line.append(bytes.substr(start, nl - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = nl + 1;
  }
  pending_.append(bytes.substr(start));
}

std::string LineSplitter::take_pending() {
  std::string p = std::move(pending_);
  pending_.clear();
  return p;
}

}  // namespace qv::launch
