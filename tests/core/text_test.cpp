#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qv::text {
namespace {

TEST(Text, LossyDecoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"한글", "한글"},
      {"a\xff"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                  // four bytes, well formed
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

TEST(Text, Blank) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {" \t\n\v\f\r", true},
      {"\u3000\u00A0\u2028\u205F\u0085", true},
      {" \u3000 x", false},
      {"\u200B", false},  // zero width space is not white space
      {"가", false},
      {"\xff", false},
  };
  for (const auto& [in, blank] : cases) EXPECT_EQ(is_blank(in), blank) << in;
}

}  // namespace
}  // namespace qv::text
