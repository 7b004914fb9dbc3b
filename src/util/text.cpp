/*
 * Two byte-level scans over UTF-8 text: is_blank steps over ASCII white space one byte at a time
 * and over other white-space characters by matching their encodings, and utf8_lossy copies
 * well-formed sequences and substitutes U+FFFD for ill-formed ones.
 */
#include "util/text.hpp"

#include <algorithm>
#include <iterator>

namespace qv::text {

// Whether a text holds nothing but white space (Unicode's White_Space characters).
bool is_blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Space and tab through carriage return (0x09–0x0D) take one byte each; anything else must
    // begin one of the multi-byte encodings in kWide, or the text is not blank.
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++i;
      continue;
    }
    auto rest = s.substr(i);
    static constexpr std::string_view kWide[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                 "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
                                                 "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    auto it = std::find_if(std::begin(kWide), std::end(kWide), [&](std::string_view w) { return rest.starts_with(w); });
    if (it == std::end(kWide)) return false;
    i += it->size();
  }
  return true;
}

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    // Narrower second-byte ranges after E0, ED, F0 and F4 reject overlong forms, surrogates and
    // code points above U+10FFFF; lead bytes C0, C1 and F5–FF keep len 0.
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    std::size_t good = len == 0 ? 0 : 1;
    for (std::size_t k = 1; k < len && i + k < in.size(); ++k) {
      const auto b = static_cast<unsigned char>(in[i + k]);
      const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++good;
    }
    if (len != 0 && good == len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\uFFFD";
      // Skips the valid prefix as one unit: for E2 82 at the end, good is 2, so one U+FFFD
      // replaces both bytes; for E0 80, good is 1, giving one U+FFFD for E0 and another for 80.
      i += std::max<std::size_t>(good, 1);
    }
  }
  return out;
}

}  // namespace qv::text
