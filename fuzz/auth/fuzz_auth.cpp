// The first byte picks the parser, the rest is its input. Every parser answers a value or an error and
// never crashes; what a record reader accepts writes and reads back; a token it calls well formed has
// the format's limits; a texture address gives a hash or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/auth/discord.hpp"
#include "core/auth/identity.hpp"
#include "core/auth/msa.hpp"
#include "core/auth/pair.hpp"
#include "core/auth/profile.hpp"
#include "core/auth/xbox_chain.hpp"
#include "util/json/record.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
void round_trip(std::string_view text) {
  auto v = qv::json::read<T>(text);
  if (!v) return;
  auto written = qv::json::write(*v);
  if (!written) return;  // texts are checked as UTF-8 when read; only exotic values may fail here
  auto again = qv::json::read<T>(*written);
  check(again.has_value());
  auto rewritten = qv::json::write(*again);
  check(rewritten.has_value() && *rewritten == *written);
}

void callback(std::string_view url) {
  auto c = qv::parse_link_callback(url);
  if (!c) return;
  for (char ch : c->scheme) check(!(ch >= 'A' && ch <= 'Z'));
  check(c->query.find('#') == std::string::npos);
  for (const auto& [k, v] : qv::decode_form(c->query)) {
    if (k != "token") continue;
    if (qv::launcher_token_well_formed(v, "qvl")) {
      check(v.size() <= 4096 && v.starts_with("qvl"));
      for (unsigned char ch : v) check(ch > 0x20 && ch != 0x7F);
    }
  }
}

void texture(std::string_view url) {
  auto hash = qv::skin_hash_from_url(url, "textures.minecraft.net");
  if (hash) check(!hash->empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 10) {
    case 0:
      callback(in);
      break;
    case 1:
      qv::decode_form(in);
      break;
    case 2:
      texture(in);
      break;
    case 3:
      round_trip<qv::WhitelistStatus>(in);
      break;
    case 4:
      round_trip<qv::VerifyPairResponse>(in);
      break;
    case 5:
      round_trip<qv::McProfile>(in);
      break;
    case 6:
      round_trip<qv::OwnSkin>(in);
      break;
    case 7:
      round_trip<qv::XboxLiveAuthenticationResponse>(in);
      break;
    case 8:
      round_trip<qv::MinecraftAuthenticationResponse>(in);
      break;
    case 9:
      round_trip<qv::IdentitySnapshot>(in);
      break;
  }
  return 0;
}
