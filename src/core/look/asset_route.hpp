// The game-asset scheme's rules without any I/O: what a request path names, and the HTTP answer for an
// outcome. The page reads game art through three routes: entries of the installed client jar
// ("jar/..."), the Korean language file ("lang/ko_kr.json") and cached skins ("skin/<hash>.png").
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::look {

// What a request reads.
struct JarEntry {
  std::string path;  // the entry path inside the client jar
  bool operator==(const JarEntry&) const = default;
};
struct LangFile {
  bool operator==(const LangFile&) const = default;
};
struct SkinFile {
  std::string name;  // "<hash>.png"
  bool operator==(const SkinFile&) const = default;
};
using AssetKey = std::variant<JarEntry, LangFile, SkinFile>;

// Why a read yields no bytes. The text of Failed goes to the diagnostic line only.
struct Forbidden {
  bool operator==(const Forbidden&) const = default;
};
struct Missing {
  bool operator==(const Missing&) const = default;
};
struct Failed {
  std::string text;
  bool operator==(const Failed&) const = default;
};
using AssetError = std::variant<Forbidden, Missing, Failed>;

// Bytes are shared with the byte cache and never changed once made.
using SharedBytes = std::shared_ptr<const std::string>;

struct AssetBytes {
  AssetKey key;
  SharedBytes bytes;
};
using AssetOutcome = std::variant<AssetBytes, AssetError>;

// The prefixes an entry path of the jar route must begin with (a plain text prefix test).
inline constexpr std::array<std::string_view, 14> kJarAllowedPrefixes = {
    "assets/minecraft/textures/gui/",
    "assets/minecraft/textures/item/",
    "assets/minecraft/textures/block/",
    "assets/minecraft/textures/entity/equipment/",
    "assets/minecraft/textures/entity/player/",
    "assets/minecraft/textures/trims/",
    "assets/minecraft/textures/palettes/",
    "assets/minecraft/textures/misc/enchanted_glint_",
    "assets/minecraft/textures/font/",
    "assets/minecraft/font/",
    "assets/minecraft/models/",
    "assets/minecraft/items/",
    "assets/minecraft/equipment/",
    "assets/minecraft/atlases/",
};

bool is_valid_utf8(std::string_view text);

// 40 to 64 lower-case hexadecimal digits followed by ".png".
bool is_skin_file_name(std::string_view name);
// "image/png" for "png", "application/json" for "json" and "mcmeta" (the text after the last ".",
// compared case-sensitively); none otherwise.
std::optional<std::string_view> asset_content_type(std::string_view path);
// The cache key: "jar:<entry>", "lang:ko_kr" or "skin:<name>".
std::string asset_cache_key(const AssetKey& key);

// The key a raw (still percent-encoded) request path names, or Forbidden. The path is decoded first
// (every "%" needs two hexadecimal digits; the result must be UTF-8), then checked: one leading "/"
// removed, only [A-Za-z0-9._/-], no empty, "." or ".." segment, a known extension, one of the routes.
std::variant<AssetKey, AssetError> parse_asset_path(std::string_view raw_path);

// The path part of a request address: what follows the authority, without query or fragment.
std::string_view uri_path(std::string_view uri);

// An Origin header value counts only when every byte is visible ASCII (0x20-0x7E) or a tab.
std::optional<std::string> usable_origin(std::optional<std::string_view> header);

struct AssetResponse {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;  // in order; Content-Type among them
  SharedBytes body;                                          // never null
};

// The answer for an outcome. Every answer carries Access-Control-Allow-Origin (the request's origin
// when it is one of `allowed` byte for byte, else the first allowed origin, else `own_origin`), Vary and
// X-Content-Type-Options. A header value that cannot be sent gives the bare 500.
AssetResponse build_asset_response(const AssetOutcome& outcome, const std::optional<std::string>& origin,
                                   const std::vector<std::string>& allowed, std::string_view own_origin);
// The answer to any method but GET: the Forbidden answer with status 405.
AssetResponse method_not_allowed_response(const std::optional<std::string>& origin,
                                          const std::vector<std::string>& allowed, std::string_view own_origin);
// The bare 500: no headers, an empty body.
AssetResponse bare_failure_response();

}  // namespace qv::look
