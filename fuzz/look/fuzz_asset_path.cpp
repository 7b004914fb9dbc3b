// Feeds one request's path, address and Origin header through the scheme's rules and checks what every
// accepted path must be: a key whose path stays inside its route, with no "." or ".." segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/look/asset_route.hpp"

namespace {

bool plain_segments(std::string_view p) {
  if (p.empty()) return false;
  for (std::size_t start = 0;;) {
    std::size_t end = p.find('/', start);
    std::string_view seg = p.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace qv::look;
  auto parsed = parse_asset_path(input);
  if (auto* key = std::get_if<AssetKey>(&parsed)) {
    if (auto* jar = std::get_if<JarEntry>(key)) {
      bool allowed = false;
      for (auto prefix : kJarAllowedPrefixes) allowed = allowed || jar->path.starts_with(prefix);
      if (!allowed || !plain_segments(jar->path) || !asset_content_type(jar->path)) std::abort();
    } else if (auto* skin = std::get_if<SkinFile>(key)) {
      if (!is_skin_file_name(skin->name)) std::abort();
    }
  }
  (void)uri_path(input);
  auto origin = usable_origin(input);
  AssetOutcome outcome = AssetError{Missing{}};
  AssetResponse r = build_asset_response(outcome, origin, {"quorvane-app://localhost"}, "quorvane-app://localhost");
  for (const auto& [name, value] : r.headers) {
    if (value.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
