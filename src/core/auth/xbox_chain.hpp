// Microsoft access token → Minecraft identity through Xbox Live user authentication, XSTS and the
// Minecraft services' Xbox login. Two forms: the plain chain of a launch (with the xuid), and the typed
// exchange of a sign-in, which on failure finds the failing step with plain requests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth/identity.hpp"
#include "core/auth/profile.hpp"
#include "core/error.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

// Fixed identifiers of the Xbox services (not addresses: they keep these values in every build).
inline constexpr const char* kXboxSiteName = "user.auth.xboxlive.com";
inline constexpr const char* kXboxAuthRelyingParty = "http://auth.xboxlive.com";
inline constexpr const char* kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
inline constexpr const char* kXboxLiveRelyingParty = "http://xboxlive.com";
inline constexpr const char* kXboxWebSite = "xbox.com";

struct XboxLiveAuthenticationResponse {
  std::string token;
  std::map<std::string, std::vector<std::map<std::string, std::string>>> display_claims;
  static auto json_record() {
    using json::field;
    using R = XboxLiveAuthenticationResponse;
    return json::record(field("Token", &R::token), field("DisplayClaims", &R::display_claims)).with_array_form();
  }
};

struct XboxLiveAuthenticationResponseError {
  std::string identity;
  std::uint64_t xerr = 0;
  std::string message;
  std::string redirect;
  static auto json_record() {
    using json::field;
    using R = XboxLiveAuthenticationResponseError;
    return json::record(field("Identity", &R::identity), field("XErr", &R::xerr), field("Message", &R::message),
                        field("Redirect", &R::redirect))
        .with_array_form();
  }
};

// A Minecraft access token: never empty.
struct MinecraftAccessToken {
  std::string value;
};

enum class BearerTokenType { Bearer };
constexpr auto json_enum_texts(BearerTokenType) { return std::array{std::pair{BearerTokenType::Bearer, "Bearer"}}; }

struct MinecraftAuthenticationResponse {
  std::string username;
  MinecraftAccessToken access_token;
  BearerTokenType token_type = BearerTokenType::Bearer;
  std::uint32_t expires_in = 0;
  static auto json_record() {
    using json::field;
    using R = MinecraftAuthenticationResponse;
    return json::record(field("username", &R::username), field("access_token", &R::access_token),
                        field("token_type", &R::token_type), field("expires_in", &R::expires_in))
        .with_array_form();
  }
};

struct XstsToken {
  std::string token;
  std::string uhs;
  std::optional<std::string> xid;
};

// The Korean explanation of an XSTS refusal code.
std::string xerr_text(std::int64_t xerr);

// The JSON request bodies, compact with keys in byte order.
std::string xbox_user_auth_body(std::string_view ms_access_token);
std::string xsts_body(std::string_view user_token, std::string_view relying_party);
std::string xbox_login_body(std::string_view uhs, std::string_view xsts_token);

async::Task<Result<std::string>> xbox_user_authenticate(ProfileEnv env, std::string ms_access_token);
async::Task<Result<XstsToken>> xsts_authorize(ProfileEnv env, std::string user_token, std::string relying_party);
// The chain of a launch: user authentication, XSTS (twice when the first answer has no xid), Xbox login
// and the profile.
async::Task<Result<McIdentity>> run_xbox_chain(ProfileEnv env, std::string ms_access_token);
// The exchange of a sign-in; a failure carries the diagnosis of the failing step in its text.
async::Task<Result<MinecraftAuthenticationResponse>> exchange_ms_token(ProfileEnv env, std::string ms_access_token);

// Text with invalid UTF-8 sequences replaced, cut to at most `max_chars` characters.
std::string lossy_utf8_prefix(std::string_view bytes, std::size_t max_chars);

}  // namespace qv

namespace qv::json {
template <>
struct Codec<qv::MinecraftAccessToken> {
  static Status read(const Value& v, qv::MinecraftAccessToken& out) {
    if (!v.is_string()) return fail("expected text");
    if (v.as_string().empty()) return fail("MinecraftAccessToken is empty.");
    out.value = v.as_string();
    return {};
  }
  static nlohmann::ordered_json write(const qv::MinecraftAccessToken& v) { return v.value; }
};
}  // namespace qv::json
