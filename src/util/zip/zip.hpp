// The zip archive reader: reads the central directory once, then one member at a time straight from
// the file (never the whole archive into memory).
//
// Methods: Stored (0), Deflate (8), Deflate64 (9, our own inflater), BZIP2 (12), LZMA (14, with or
// without the end-of-stream marker), Zstandard (93, and the older id 20), XZ (95). ZIP64 end records
// and extra fields, data descriptors (sizes and CRC come from the central directory), UTF-8 names
// (general-purpose bit 11) and CP437 names (converted to UTF-8). Every member is checked against its
// CRC-32 and its declared uncompressed size: a member that inflates past that size is an error, so
// output is always bounded. Encrypted members are refused.
//
// Errors are values; no exception leaves the library (an allocation failure aside). An Archive may be
// shared by several threads: reading a member is const and uses positional reads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.hpp"

namespace qv::zip {

enum class Errc {
  io,           // the file could not be opened or read
  format,       // the archive's structure is malformed or truncated
  unsupported,  // a compression method or archive feature this reader does not handle
  encrypted,    // the member is encrypted
  corrupt,      // the member's compressed data is malformed, or its size or CRC-32 is wrong
  too_large,    // the member's declared size is above the caller's limit
  sink,         // the caller's sink refused a chunk (its own error is passed on unchanged)
};

struct Error {
  Errc code;
  std::string message;  // English, starts with "zip: "
};

template <class T>
using Result = qv::expected<T, Error>;

// Compression method ids of the zip format that this reader decodes.
namespace method {
inline constexpr std::uint16_t stored = 0;
inline constexpr std::uint16_t deflate = 8;
inline constexpr std::uint16_t deflate64 = 9;
inline constexpr std::uint16_t bzip2 = 12;
inline constexpr std::uint16_t lzma = 14;
inline constexpr std::uint16_t zstd_old = 20;
inline constexpr std::uint16_t zstd = 93;
inline constexpr std::uint16_t xz = 95;
}  // namespace method

struct Entry {
  std::string name;  // UTF-8 (CP437 names are converted; names flagged UTF-8 are given as stored)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general-purpose bit flags
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t index = 0;               // position in the central directory
  std::uint16_t stored_name_length = 0;  // length of the name's bytes in the archive
  std::uint16_t made_by = 0;              // "version made by": the high byte names the writing system
  std::uint32_t external_attributes = 0;

  bool is_directory() const { return !name.empty() && name.back() == '/'; }
  // The member's Unix mode (file type and permission bits) when a Unix system wrote it, else none.
  std::optional<std::uint32_t> unix_mode() const {
    if ((made_by >> 8) != 3 || (external_attributes >> 16) == 0) return std::nullopt;
    return external_attributes >> 16;
  }
  bool is_encrypted() const { return (flags & 0x0001) != 0 || method == 99; }
};

// Receives a member's bytes in order, in chunks of at most a few hundred KiB. Returning an error stops
// the read; the error is handed back unchanged.
using Sink = std::function<Result<void>(std::span<const std::uint8_t>)>;

class Source;  // where the archive's bytes come from (a file or a buffer); see source.hpp

class Archive {
 public:
  // Opens the file and reads its central directory. The file stays open while the Archive (or a copy
  // of it) lives.
  static Result<Archive> open(const std::filesystem::path& path);
  // Reads an archive held in memory (tests, fuzzing, archives that were downloaded into memory).
  static Result<Archive> from_bytes(std::vector<std::uint8_t> bytes);

  // Every member, in central-directory order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The member with exactly this name (the first one when a name occurs twice), or nullptr.
  const Entry* find(std::string_view name) const;

  // The member's bytes. Fails with Errc::too_large, before decompressing anything, when the declared
  // uncompressed size is above max_size.
  Result<std::vector<std::uint8_t>> read(const Entry& entry, std::uint64_t max_size) const;
  // Streams the member's bytes to the sink, in order. The size and the CRC-32 are checked as the data
  // goes by; on a mismatch the sink has already seen (some of) the bad bytes, and the call fails.
  Result<void> read_to(const Entry& entry, const Sink& sink) const;

 private:
  Archive() = default;
  static Result<Archive> from_source(std::shared_ptr<const Source> source);

  std::shared_ptr<const Source> source_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> by_name_;  // indexes into entries_, sorted by name (stable)
  std::uint64_t data_end_ = 0;          // member data lies before this offset (the central directory)
};

}  // namespace qv::zip
