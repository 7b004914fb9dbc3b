#include "core/launch/text.hpp"

#include <gtest/gtest.h>

namespace qv::launch {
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
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_utf8_lossy(in), out);
}

TEST(Text, SplitterCutsLinesAcrossChunks) {
  LineSplitter s;
  std::vector<std::string> lines;
  s.feed("one\r\ntw", lines);
  s.feed("o\n\nthr", lines);
  s.feed("ee\r", lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", ""}));
  EXPECT_EQ(s.take_pending(), "three\r") << "the unfinished line is handed out as it is";
  EXPECT_FALSE(s.has_pending());
}

}  // namespace
}  // namespace qv::launch
