// Byte handling of the game's output: a splitter that cuts complete lines (util/text.hpp decodes them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::launch {

// Collects bytes and hands out complete lines: a line ends at "\n"; the "\n" and a "\r" just before it
// are removed. Bytes after the last "\n" stay pending until more arrive.
class LineSplitter {
 public:
  // Appends the bytes and moves every complete line (still undecoded) to `out`.
  void feed(std::string_view bytes, std::vector<std::string>& out);
  // The unfinished line, taken out (empty when there is none).
  std::string take_pending();
  bool has_pending() const { return !pending_.empty(); }
  void clear() { pending_.clear(); }

 private:
  std::string pending_;
};

}  // namespace qv::launch
