// A small zip writer for tests: stored (uncompressed) members in the given order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct ZipMember {
  std::string name;
  std::string data;
  std::optional<std::uint32_t> unix_mode;  // file type and permission bits, written as "made by Unix" when set
};

std::string stored_zip(const std::vector<ZipMember>& members);

}  // namespace qv::test
