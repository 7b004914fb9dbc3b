/*
 * Writes one line to standard error with a fixed prefix, CR and LF turned into spaces, and flushes
 * it at once.
 */
#include "util/diag.hpp"

#include <cstdio>
#include <string>

namespace qv {
void diag(std::string_view line) {
  std::string out = "[mc-launcher] ";
  for (char c : line) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}
}  // namespace qv
