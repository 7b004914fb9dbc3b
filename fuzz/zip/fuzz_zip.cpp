// Fuzzes the zip reader: the input is an archive in memory; every member is read whole and streamed.
// Whatever the input, the reader must answer with a value or an error: no crash, no hang, no read out
// of bounds, and never more bytes than a member declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/zip/zip.hpp"

namespace {
constexpr std::uint64_t kMaxMember = 1u << 20;  // keeps every run fast: bigger members are only refused
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = qv::zip::Archive::from_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!archive) return 0;
  for (const qv::zip::Entry& e : archive->entries()) {
    if (archive->find(e.name) == nullptr) std::abort();
    auto whole = archive->read(e, kMaxMember);
    if (whole && whole->size() != e.uncompressed_size) std::abort();
    if (e.uncompressed_size > kMaxMember) continue;
    std::uint64_t streamed = 0;
    auto r = archive->read_to(e, [&](std::span<const std::uint8_t> chunk) -> qv::zip::Result<void> {
      streamed += chunk.size();
      if (streamed > e.uncompressed_size) std::abort();
      return {};
    });
    // Both ways of reading agree.
    if (r.has_value() != whole.has_value()) std::abort();
  }
  return 0;
}
