/*
 * Writes a zip archive in memory with every member stored uncompressed. Each member gets a local
 * header followed by its data. A central directory then repeats the same fields plus each local
 * header's offset, and an end-of-central-directory record closes the archive. All multi-byte
 * fields are little-endian.
 */
#include "support/zip_writer.hpp"

#include <zlib.h>

namespace qv::test {
namespace {

// Little-endian: 0x1234 is written as the bytes 0x34, 0x12.
void put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(s, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::string stored_zip(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const auto& m : members) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    // Taken before the header is written, so the central entry points at this member's local
    // header.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto size = static_cast<std::uint32_t>(m.data.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    // Bit 11 marks names as UTF-8; the following zeros are method "stored" and an empty time and
    // date.
    put16(out, 0x0800);
    put16(out, 0);
    put32(out, 0);
    put32(out, crc);
    // Compressed and uncompressed sizes are equal because nothing is compressed.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(m.name.size()));
    put16(out, 0);
    out += m.name;
    out += m.data;

    put32(central, 0x02014b50);
    // 0x0314 means made by Unix (3), spec version 2.0 (0x14).
    put16(central, m.unix_mode ? 0x0314 : 20);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, 0);
    put32(central, 0);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, static_cast<std::uint16_t>(m.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    // External attributes hold the Unix mode in the high 16 bits; for example, 0100644 for a
    // regular file.
    put32(central, m.unix_mode ? (*m.unix_mode << 16) : 0);
    put32(central, offset);
    central += m.name;
  }
  // After the loop, out.size() is where the central directory begins.
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(members.size()));
  put16(out, static_cast<std::uint16_t>(members.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

}  // namespace qv::test
