/*
 * LineSplitter joins bytes across feed calls, cuts on LF, drops a CR before LF, keeps empty lines,
 * and returns an unfinished tail as it is.
 */
#include "core/launch/text.hpp"

#include <gtest/gtest.h>

namespace qv::launch {
namespace {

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
