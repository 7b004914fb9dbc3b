// One input is read as a signature file, a public key (file and build-setting forms), an update feed and a
// version. Whatever parses must behave: a parsed signature is checked against a fixed key without
// verifying (the input cannot hold a valid signature by that key), versions compare equal to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/update/feed.hpp"
#include "util/sign/minisign.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ms = qv::minisign;
  using namespace qv::update;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  static const ms::PublicKey key = [] {
    auto k = ms::parse_public_key("RWTg1y+DTLVdKXL9Ca+CPzeCNiL6CnGk1SJDQNCiEg+5Cby7KNdSptbI");
    check(k.has_value());
    return *k;
  }();
  if (auto sig = ms::parse_signature(text)) {
    // Tabs may stand in the comment (the tool's default comment has them); nothing that breaks its line.
    check(sig->trusted_comment.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    auto verified = ms::verify(key, *sig, {data, size});
    check(!verified.has_value() && verified.error().starts_with("minisign: "));
  }
  if (auto k = ms::parse_public_key(text)) check(ms::key_id_text(k->key_id).size() == 16);
  (void)ms::parse_public_key_file_base64(text);

  if (auto offer = read_offer(text, "0.1.34"); offer && *offer) {
    auto offered = parse_semver((*offer)->version);
    check(offered && compare_semver(*offered, *parse_semver("0.1.34")) > 0);
  }
  if (auto v = parse_semver(text)) check(compare_semver(*v, *v) == 0);
  return 0;
}
