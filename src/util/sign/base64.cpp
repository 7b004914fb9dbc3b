/*
 * Decodes standard-alphabet Base64 through libsodium, refusing any text that does not decode to
 * its very end.
 */
#include "util/sign/base64.hpp"

#include <sodium.h>

namespace qv {

std::optional<std::string> base64_decode(std::string_view text) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return std::nullopt;
  // Room for every whole quartet plus slack, e.g. 8 characters give 9 bytes where at most 6 are
  // written; the result is cut to the decoded length.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, and an end short of the text's end (trailing bytes after the
  // padding) is refused like a decode failure.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

}  // namespace qv
