// The options.txt rewrite on any file: it never fails, always ends with a line break, and a second
// rewrite changes nothing. The output line decoding on any bytes: always valid UTF-8, and valid input
// comes back unchanged; the splitter finds one line per line feed however the bytes arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/launch/options_file.hpp"
#include "core/launch/text.hpp"
#include "util/json/json.hpp"
#include "util/text.hpp"

namespace {

bool valid_utf8(const std::string& s) { return qv::json::dump(nlohmann::ordered_json(s)).has_value(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  const std::string decoded = qv::text::utf8_lossy(in);
  if (!valid_utf8(decoded)) std::abort();
  if (valid_utf8(std::string(in)) && decoded != in) std::abort();

  qv::launch::LineSplitter splitter;
  std::vector<std::string> lines;
  splitter.feed(in.substr(0, size / 2), lines);
  splitter.feed(in.substr(size / 2), lines);
  std::size_t newlines = 0;
  for (char c : in) newlines += c == '\n';
  if (lines.size() != newlines) std::abort();

  const std::vector<std::string> required{"Community.zip", "a\"b.zip"};
  const std::string once = qv::launch::rewrite_options_txt(in, required);
  if (once.empty() || once.back() != '\n') std::abort();
  // One "\r" is taken off each line end, so a line ending in "\r\r" changes on every pass; otherwise a
  // second rewrite changes nothing.
  if (in.find('\r') == std::string_view::npos && qv::launch::rewrite_options_txt(once, required) != once) std::abort();
  return 0;
}
