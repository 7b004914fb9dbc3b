// Where an archive's bytes come from: a regular file read with pread, or a buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "util/zip/zip.hpp"

namespace qv::zip {

class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly n bytes at offset, or fails (a range past the end is an Errc::format error).
  virtual Result<void> read_at(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
};

Result<std::shared_ptr<const Source>> open_file_source(const std::filesystem::path& path);
std::shared_ptr<const Source> memory_source(std::vector<std::uint8_t> bytes);

}  // namespace qv::zip
