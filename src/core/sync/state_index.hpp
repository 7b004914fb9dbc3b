// state.json in a game folder: what the content synchronisation installed there, so a later run compares
// texts instead of reading the files again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "util/json/record.hpp"

namespace qv::content {

struct StateEntry {
  std::string algo;        // "sha256" or "sha1"
  std::string hash;        // the manifest's digest text, as written there
  std::uint64_t size = 0;  // recorded, never compared

  static auto json_record() {
    using json::field;
    return json::record(field("algo", &StateEntry::algo), field("hash", &StateEntry::hash),
                        field("size", &StateEntry::size));
  }
  bool operator==(const StateEntry&) const = default;
};

struct StateIndex {
  std::map<std::string, StateEntry> files;  // keyed by the wanted path text
  bool legacy_cleaned = false;

  static auto json_record() {
    using json::field;
    return json::record(field("files", &StateIndex::files).defaulted(),
                        field("legacy_cleaned", &StateIndex::legacy_cleaned).defaulted());
  }
  bool operator==(const StateIndex&) const = default;
};

inline constexpr const char* kStateFileName = "state.json";

struct LoadedIndex {
  StateIndex index;
  bool read = false;  // the file was there and parsed as a whole
};

// A missing, unreadable or invalid text counts as an empty index that was not read.
LoadedIndex parse_state_index(std::optional<std::string_view> text);
LoadedIndex load_state_index(const std::filesystem::path& game_folder);

// The written form: two-space pretty JSON, paths in byte order, no final line break.
Result<std::string> state_index_text(const StateIndex& index);
// Creates the folder, then replaces its state.json atomically. With `new_files` (files were written for
// it since the last index) the file system is flushed first: the index never names a file whose data is
// not on the disk yet.
Result<void> write_state_index(const StateIndex& index, const std::filesystem::path& game_folder,
                               bool new_files = false);

}  // namespace qv::content
