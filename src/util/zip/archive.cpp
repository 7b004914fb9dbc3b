/*
 * Opens a zip archive held by a Source and reads its members. from_source locates the end of
 * central directory record, taking the ZIP64 values when a valid locator points at them. It reads
 * the whole central directory into Entry values, each checked to lie before the directory, rejects
 * members whose byte ranges overlap, and sorts an index of entries by name for find. read_to
 * checks a member's local header against its central entry and streams the data through
 * decode_member into a sink, while read gathers that output into a vector under a size limit.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "util/zip/codecs.hpp"
#include "util/zip/cp437.hpp"
#include "util/zip/source.hpp"
#include "util/zip/zip.hpp"

namespace qv::zip {
namespace {

constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
// Sizes of the fixed part of each record, before any name, extra field or comment.
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The archive comment's length field is 16 bits, so the end record starts within the last
// kEocdSize + kMaxComment bytes.
constexpr std::size_t kMaxComment = 0xFFFF;
// The central directory is read into memory whole; a bigger one (millions of members) is refused.
constexpr std::uint64_t kMaxCentralDirectory = 256u << 20;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

qv::unexpected<Error> format_error(std::string what) {
  return qv::unexpected(Error{Errc::format, "zip: " + std::move(what)});
}

// The central directory's place and size, taken from the end record or the ZIP64 one.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint64_t end_limit = 0;  // where the end records start: the directory must end by here
};

// Finds the end of central directory record (and the ZIP64 one when there is a locator).
Result<Directory> find_directory(const Source& src) {
  const std::uint64_t file_size = src.size();
  if (file_size < kEocdSize) return format_error("not a zip archive (no end of central directory record)");
  // A 100-byte file is read whole; a 1 MiB file gives a tail of 65557 bytes starting at 983019.
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEocdSize + kMaxComment));
  std::vector<std::uint8_t> tail(tail_size);
  const std::uint64_t tail_start = file_size - tail_size;
  if (auto r = src.read_at(tail_start, tail.data(), tail_size); !r) return qv::unexpected(std::move(r).error());

  // Scan back from the end for a record whose comment ends the file; failing that (bytes were appended),
  // take the last record whose comment fits inside the file.
  std::size_t pos = tail_size - kEocdSize + 1;
  std::size_t found = tail_size;
  // pos walks from tail_size - kEocdSize down to 0, so the first hit is the record nearest the
  // end; the post-decrement ends the loop after pos 0 without running at a wrapped value.
  while (pos-- > 0) {
    const std::uint8_t* p = tail.data() + pos;
    if (u32(p) != kEocdSig) continue;
    // A record at 10 in a 40-byte tail with an 8-byte comment gives end = 10 + 22 + 8 = 40, an
    // exact fit that is taken at once.
    const std::size_t end = pos + kEocdSize + u16(p + 20);
    if (end == tail_size) {
      found = pos;
      break;
    }
    // Only the first fitting record met, the one nearest the end, is kept as the fallback; a
    // record whose comment runs past the file is never chosen.
    if (end < tail_size && found == tail_size) found = pos;
  }
  if (found == tail_size) return format_error("not a zip archive (no end of central directory record)");
  const std::uint8_t* eocd = tail.data() + found;
  const std::uint64_t eocd_offset = tail_start + found;

  Directory dir;
  const std::uint16_t disk = u16(eocd + 4);
  const std::uint16_t cd_disk = u16(eocd + 6);
  const std::uint16_t disk_entries = u16(eocd + 8);
  dir.entries = u16(eocd + 10);
  dir.size = u32(eocd + 12);
  dir.offset = u32(eocd + 16);
  dir.end_limit = eocd_offset;
  // Any disk number other than 0, or a count of entries on this disk that differs from the total,
  // marks a split archive.
  bool spanned = disk != 0 || cd_disk != 0 || disk_entries != dir.entries;

  // ZIP64: a locator right before the record points at the ZIP64 end record, whose values win. When
  // the record's own fields are not saturated, a "locator" that leads nowhere is only bytes of the
  // last central entry that happen to look like one, and is ignored.
  const bool needs64 = dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF;
  // The locator occupies the 20 bytes just before the end record, so that many bytes must precede
  // it.
  if (eocd_offset >= kZip64LocatorSize) {
    std::uint8_t loc[kZip64LocatorSize];
    const std::uint64_t loc_offset = eocd_offset - kZip64LocatorSize;
    if (auto r = src.read_at(loc_offset, loc, sizeof loc); !r) return qv::unexpected(std::move(r).error());
    std::uint8_t rec[kZip64EocdSize];
    const std::uint64_t rec_offset = u64(loc + 8);
    // The ZIP64 record must begin before the locator with its 56 bytes fitting in between, and
    // must carry its own signature; a failed read of it counts as not found rather than as an
    // error.
    const bool found = u32(loc) == kZip64LocatorSig && rec_offset <= loc_offset &&
                       loc_offset - rec_offset >= kZip64EocdSize &&
                       src.read_at(rec_offset, rec, sizeof rec).has_value() && u32(rec) == kZip64EocdSig;
    if (found) {
      if (u32(loc + 4) != 0 || u32(loc + 16) > 1) spanned = true;
      if (u32(rec + 16) != 0 || u32(rec + 20) != 0 || u64(rec + 24) != u64(rec + 32)) spanned = true;
      dir.entries = u64(rec + 32);
      dir.size = u64(rec + 40);
      dir.offset = u64(rec + 48);
      // With ZIP64, members and directory must end before the ZIP64 record, not only before the
      // classic one.
      dir.end_limit = rec_offset;
    } else if (needs64 && u32(loc) == kZip64LocatorSig) {
      return format_error("bad ZIP64 end of central directory record");
    }
  }
  if (spanned) return qv::unexpected(Error{Errc::unsupported, "zip: multi-disk archives are not supported"});
  // Written as a subtraction so that large 64-bit values cannot overflow: offset 1000 with size
  // 200 passes only when end_limit is at least 1200.
  if (dir.offset > dir.end_limit || dir.size > dir.end_limit - dir.offset) {
    return format_error("central directory lies outside the archive");
  }
  if (dir.size > kMaxCentralDirectory) return format_error("central directory is too large");
  // Each central entry takes at least 46 bytes, so a 460-byte directory may hold at most 10; this
  // also bounds the reserve in read_entries.
  if (dir.entries > dir.size / kCentralSize) return format_error("entry count does not fit the central directory");
  return dir;
}

// Reads the ZIP64 extended information extra field (id 0x0001): only the values whose 32-bit (16-bit)
// field is all ones are present, in this order.
Result<void> apply_zip64_extra(const std::uint8_t* extra, std::size_t extra_size, Entry& e, bool need_usize,
                               bool need_csize, bool need_offset) {
  if (!need_usize && !need_csize && !need_offset) return {};
  std::size_t pos = 0;
  // pos never passes extra_size, because it only advances by a size already checked to fit, so the
  // unsigned subtraction cannot wrap.
  while (extra_size - pos >= 4) {
    const std::uint16_t id = u16(extra + pos);
    const std::uint16_t size = u16(extra + pos + 2);
    pos += 4;
    if (size > extra_size - pos) break;
    if (id == 0x0001) {
      const std::uint8_t* p = extra + pos;
      // Values are packed without gaps: needing the uncompressed size and the offset gives 16
      // bytes, the size first and the offset next.
      const std::size_t needed = 8 * (std::size_t{need_usize} + need_csize + need_offset);
      if (size < needed) return format_error("ZIP64 extra field is too short");
      if (need_usize) e.uncompressed_size = u64(p), p += 8;
      if (need_csize) e.compressed_size = u64(p), p += 8;
      if (need_offset) e.local_header_offset = u64(p);
      return {};
    }
    pos += size;
  }
  return format_error("ZIP64 extra field is missing");
}

Result<std::vector<Entry>> read_entries(const Source& src, const Directory& dir) {
  std::vector<std::uint8_t> cd(static_cast<std::size_t>(dir.size));
  if (auto r = src.read_at(dir.offset, cd.data(), cd.size()); !r) return qv::unexpected(std::move(r).error());
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(dir.entries));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < dir.entries; ++i) {
    if (cd.size() - pos < kCentralSize) return format_error("truncated central directory");
    const std::uint8_t* h = cd.data() + pos;
    if (u32(h) != kCentralSig) return format_error("bad central directory entry signature");
    const std::size_t name_len = u16(h + 28);
    const std::size_t extra_len = u16(h + 30);
    const std::size_t comment_len = u16(h + 32);
    // Subtracting in this order cannot underflow, since at least kCentralSize bytes remain from
    // pos.
    if (cd.size() - pos - kCentralSize < name_len + extra_len + comment_len) {
      return format_error("truncated central directory");
    }
    Entry e;
    e.made_by = u16(h + 4);
    e.external_attributes = u32(h + 38);
    e.flags = u16(h + 8);
    e.method = u16(h + 10);
    e.crc32 = u32(h + 16);
    e.compressed_size = u32(h + 20);
    e.uncompressed_size = u32(h + 24);
    e.local_header_offset = u32(h + 42);
    e.index = static_cast<std::uint32_t>(i);
    // The stored byte count is kept because CP437 conversion can change the name's length; the
    // local header check and the overlap check need the stored one.
    e.stored_name_length = static_cast<std::uint16_t>(name_len);
    const std::string_view raw(reinterpret_cast<const char*>(h + kCentralSize), name_len);
    // Flag bit 11 marks a UTF-8 name; without it the bytes are decoded as code page 437.
    e.name = (e.flags & 0x0800) != 0 ? std::string(raw) : cp437_to_utf8(raw);
    // Each 32-bit field left at all ones asks for its 64-bit value from the ZIP64 extra field.
    if (auto r = apply_zip64_extra(h + kCentralSize + name_len, extra_len, e, e.uncompressed_size == 0xFFFFFFFF,
                                   e.compressed_size == 0xFFFFFFFF, e.local_header_offset == 0xFFFFFFFF);
        !r) {
      return qv::unexpected(std::move(r).error());
    }
    // The member's local header and data must lie before the central directory.
    const std::uint64_t min_extent = kLocalSize + name_len;
    // A header at 100 with a 10-byte name before a directory at 200 leaves 200 - 100 - 40 = 60
    // bytes, so compressed_size may be at most 60; the order of the tests keeps each subtraction
    // from wrapping.
    if (e.local_header_offset > dir.offset || dir.offset - e.local_header_offset < min_extent ||
        e.compressed_size > dir.offset - e.local_header_offset - min_extent) {
      return format_error("entry \"" + e.name + "\" lies outside the archive");
    }
    entries.push_back(std::move(e));
    pos += kCentralSize + name_len + extra_len + comment_len;
  }
  return entries;
}

// Members may not share bytes: overlapping members are how some zip bombs multiply their output.
Result<void> check_overlap(const std::vector<Entry>& entries) {
  // Pointers are sorted so entries keep their directory order and indexes.
  std::vector<const Entry*> sorted;
  sorted.reserve(entries.size());
  for (const Entry& e : entries) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry* a, const Entry* b) { return a->local_header_offset < b->local_header_offset; });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const Entry& prev = *sorted[i - 1];
    // The end counts the local header, the name as stored and the compressed data: a header at 100
    // with a 10-byte name and 60 bytes of data ends at 200.
    const std::uint64_t prev_end =
        prev.local_header_offset + kLocalSize + prev.stored_name_length + prev.compressed_size;
    // Two members at the same offset always fail here, since prev_end lies at least 30 bytes past
    // that offset.
    if (prev_end > sorted[i]->local_header_offset) return format_error("members overlap");
  }
  return {};
}

}  // namespace

Result<Archive> Archive::open(const std::filesystem::path& path) {
  auto src = open_file_source(path);
  if (!src) return qv::unexpected(std::move(src).error());
  return from_source(std::move(*src));
}

Result<Archive> Archive::from_bytes(std::vector<std::uint8_t> bytes) {
  return from_source(memory_source(std::move(bytes)));
}

// Each step needs the previous one's result, and the first failure is returned unchanged.
Result<Archive> Archive::from_source(std::shared_ptr<const Source> source) {
  auto dir = find_directory(*source);
  if (!dir) return qv::unexpected(std::move(dir).error());
  auto entries = read_entries(*source, *dir);
  if (!entries) return qv::unexpected(std::move(entries).error());
  if (auto r = check_overlap(*entries); !r) return qv::unexpected(std::move(r).error());

  Archive a;
  a.source_ = std::move(source);
  a.entries_ = std::move(*entries);
  // Member reads are bounded by where the central directory begins.
  a.data_end_ = dir->offset;
  a.by_name_.resize(a.entries_.size());
  for (std::size_t i = 0; i < a.by_name_.size(); ++i) a.by_name_[i] = static_cast<std::uint32_t>(i);
  // stable_sort keeps directory order among equal names, so find returns the earliest of
  // duplicates.
  std::stable_sort(a.by_name_.begin(), a.by_name_.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return a.entries_[x].name < a.entries_[y].name; });
  return a;
}

const Entry* Archive::find(std::string_view name) const {
  auto it = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                             [&](std::uint32_t i, std::string_view n) { return entries_[i].name < n; });
  if (it == by_name_.end() || entries_[*it].name != name) return nullptr;
  return &entries_[*it];
}

Result<void> Archive::read_to(const Entry& e, const Sink& sink) const {
  if (!sink) return qv::unexpected(Error{Errc::sink, "zip: no sink given"});
  if (e.is_encrypted()) return qv::unexpected(Error{Errc::encrypted, "zip: member \"" + e.name + "\" is encrypted"});

  // The local header: its own name and extra lengths decide where the data starts.
  std::uint8_t h[kLocalSize];
  // The 30-byte header must fit before the central directory before it is read.
  if (e.local_header_offset > data_end_ || data_end_ - e.local_header_offset < kLocalSize) {
    return format_error("member \"" + e.name + "\" lies outside the archive");
  }
  if (auto r = source_->read_at(e.local_header_offset, h, sizeof h); !r) return qv::unexpected(std::move(r).error());
  if (u32(h) != kLocalSig) return format_error("bad local header signature for \"" + e.name + "\"");
  const std::uint16_t local_flags = u16(h + 6);
  // The local copy of the flags is checked for bit 0, encryption, as well.
  if ((local_flags & 0x0001) != 0) {
    return qv::unexpected(Error{Errc::encrypted, "zip: member \"" + e.name + "\" is encrypted"});
  }
  if (u16(h + 8) != e.method) return format_error("local header of \"" + e.name + "\" names another method");
  // Compared against the stored byte length, not the length of the converted name.
  if (u16(h + 26) != e.stored_name_length) {
    return format_error("local header of \"" + e.name + "\" has another name length");
  }
  // The local extra length, not the central one, decides where the data starts; the two may
  // differ.
  const std::uint64_t data_offset = e.local_header_offset + kLocalSize + u16(h + 26) + u16(h + 28);
  if (data_offset > data_end_ || e.compressed_size > data_end_ - data_offset) {
    return format_error("data of \"" + e.name + "\" lies outside the archive");
  }

  MemberInput in(*source_, data_offset, e.compressed_size);
  MemberOutput out(sink, e.uncompressed_size, e.crc32);
  // Flag bit 1 tells the LZMA decoder that the member ends with an end-of-stream marker.
  if (auto r = decode_member(e.method, (e.flags & 0x0002) != 0, in, out); !r) return r;
  // finish confirms the byte count and the CRC-32 once decoding has returned.
  return out.finish();
}

Result<std::vector<std::uint8_t>> Archive::read(const Entry& e, std::uint64_t max_size) const {
  // The declared size is checked first; MemberOutput refuses any byte beyond it, so the vector
  // never grows past max_size.
  if (e.uncompressed_size > max_size) {
    return qv::unexpected(
        Error{Errc::too_large, "zip: member \"" + e.name + "\" is larger than " + std::to_string(max_size) + " bytes"});
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(e.uncompressed_size));
  Sink append = [&bytes](std::span<const std::uint8_t> chunk) -> Result<void> {
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return {};
  };
  if (auto r = read_to(e, append); !r) return qv::unexpected(std::move(r).error());
  return bytes;
}

}  // namespace qv::zip
