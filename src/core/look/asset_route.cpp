/*
 * Turns a raw request path into an AssetKey or Forbidden, and turns an AssetOutcome into a status,
 * headers and a body. Parsing percent-decodes the path, checks UTF-8, limits the characters and
 * segments, requires a known extension and then matches one of the three routes. error_response
 * and build_asset_response start from common_headers and pass through checked, which swaps in the
 * bare 500 when any header value holds CR, LF or NUL. Nothing here reads files.
 */
#include "core/look/asset_route.hpp"

#include <algorithm>
#include <cstdint>

namespace qv::look {
namespace {

// Gives 0 to 15 for a hex digit of either case and -1 otherwise, so escapes may use upper or lower
// case, unlike the lower-case-only skin hash.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Decoding happens before any other check, so "%2e" and "%2F" are judged by parse_asset_path as
// "." and "/". A decoded NUL or control byte is later refused by allowed_path_char.
std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Both digit positions must lie inside the input: for "a%4" (size 3, i 1), 3 >= 3 refuses a
    // trailing escape that has one digit or none.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = hex_value(in[i + 1]);
    int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F", hi is 2 and lo is 15, so 2*16+15 = 47, which is "/".
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Refuses stray continuation bytes, lead bytes of 0xF8 and above, truncated sequences, overlong
// forms, surrogates and values above U+10FFFF.
bool valid_utf8_bytes(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    // Each continuation byte must be 10xxxxxx and adds six bits: C3 A9 gives (3 << 6) | 0x29 =
    // 0xE9.
    for (std::size_t k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // This catches overlong forms: C0 80 decodes to 0 with len 2, which is below 0x80, so it is
    // refused.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// The only characters a decoded path may hold. "%", spaces and backslashes are not among them, so
// they cannot get through even when encoded.
bool allowed_path_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_';
}

// CR or LF would split a header line, and NUL would end it.
bool sendable_header_value(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

SharedBytes text_body(std::string_view s) { return std::make_shared<const std::string>(s); }

// Gives the path whose extension picks the Content-Type. The language key always maps to its fixed
// .json name.
std::string_view key_path(const AssetKey& key) {
  if (auto* j = std::get_if<JarEntry>(&key)) return j->path;
  if (std::holds_alternative<LangFile>(key)) return "lang/ko_kr.json";
  return std::get<SkinFile>(key).name;
}

// Answers 403, 404 or 500 with a fixed text, so the text of Failed never reaches the body.
// Content-Type and no-store are appended after the common headers.
AssetResponse error_response(const AssetError& error, std::vector<std::pair<std::string, std::string>> headers) {
  AssetResponse r;
  std::string_view body;
  if (std::holds_alternative<Forbidden>(error)) {
    r.status = 403;
    body = "forbidden";
  } else if (std::holds_alternative<Missing>(error)) {
    r.status = 404;
    body = "not found";
  } else {
    r.status = 500;
    body = "internal error";
  }
  headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  headers.emplace_back("Cache-Control", "no-store");
  r.headers = std::move(headers);
  r.body = text_body(body);
  return r;
}

// Allow-Origin echoes the request's origin only on an exact match. Otherwise it uses the first
// allowed origin, and own_origin only when the list is empty. Vary: Origin is sent because the
// value depends on the request.
std::vector<std::pair<std::string, std::string>> common_headers(const std::optional<std::string>& origin,
                                                                const std::vector<std::string>& allowed,
                                                                std::string_view own_origin) {
  std::string allow;
  if (origin && std::find(allowed.begin(), allowed.end(), *origin) != allowed.end()) {
    allow = *origin;
  } else if (!allowed.empty()) {
    allow = allowed.front();
  } else {
    allow = std::string(own_origin);
  }
  return {{"Access-Control-Allow-Origin", std::move(allow)}, {"Vary", "Origin"}, {"X-Content-Type-Options", "nosniff"}};
}

// Only header values are checked. One bad value turns the whole answer into the bare 500, and its
// headers and body are dropped.
AssetResponse checked(AssetResponse r) {
  for (const auto& [name, value] : r.headers) {
    if (!sendable_header_value(value)) return bare_failure_response();
  }
  return r;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return valid_utf8_bytes(text); }

// A 40-digit hash gives a 44-character name and a 64-digit hash gives 68. The four-byte ".png" is
// cut off and every remaining character must be lower-case hex.
bool is_skin_file_name(std::string_view name) {
  if (name.size() < 44 || name.size() > 68 || !name.ends_with(".png")) return false;
  std::string_view hash = name.substr(0, name.size() - 4);
  return std::all_of(hash.begin(), hash.end(), is_lower_hex);
}

// Only the text after the last dot counts: "a.png.json" is JSON, and "png" with no dot gets no
// type.
std::optional<std::string_view> asset_content_type(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view ext = path.substr(dot + 1);
  if (ext == "png") return "image/png";
  if (ext == "json" || ext == "mcmeta") return "application/json";
  return std::nullopt;
}

std::string asset_cache_key(const AssetKey& key) {
  if (auto* j = std::get_if<JarEntry>(&key)) return "jar:" + j->path;
  if (std::holds_alternative<LangFile>(key)) return "lang:ko_kr";
  return "skin:" + std::get<SkinFile>(key).name;
}

std::variant<AssetKey, AssetError> parse_asset_path(std::string_view raw_path) {
  const AssetError refused = Forbidden{};
  // An empty path becomes "/", which leaves an empty path after the prefix is removed and is then
  // refused.
  if (raw_path.empty()) raw_path = "/";
  auto decoded = percent_decode(raw_path);
  if (!decoded || !is_valid_utf8(*decoded)) return refused;
  std::string_view path = *decoded;
  // Only one leading slash is removed: "//x" leaves "/x", whose first segment is empty and is
  // refused.
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty() || !std::all_of(path.begin(), path.end(), allowed_path_char)) return refused;
  // Walks the segments between slashes: "jar/a//b", "jar/./b" and a trailing slash all produce a
  // refused segment.
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('/', start);
    std::string_view segment = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return refused;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The extension test comes before route matching, so every accepted key has a known
  // Content-Type.
  if (!asset_content_type(path)) return refused;
  if (path == "lang/ko_kr.json") return AssetKey{LangFile{}};
  if (path.starts_with("skin/")) {
    std::string_view name = path.substr(5);
    if (!is_skin_file_name(name)) return refused;
    return AssetKey{SkinFile{std::string(name)}};
  }
  if (path.starts_with("jar/")) {
    std::string_view entry = path.substr(4);
    // A plain prefix test on the decoded entry path. An "..", "." or empty segment was already
    // refused above, so the entry cannot climb out of the prefix.
    for (std::string_view prefix : kJarAllowedPrefixes) {
      if (entry.starts_with(prefix)) return AssetKey{JarEntry{std::string(entry)}};
    }
  }
  return refused;
}

std::string_view uri_path(std::string_view uri) {
  auto scheme_end = uri.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  if (scheme_end != std::string_view::npos) {
    auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  auto end = rest.find_first_of("?#");
  return rest.substr(0, end);
}

std::optional<std::string> usable_origin(std::optional<std::string_view> header) {
  if (!header) return std::nullopt;
  for (char c : *header) {
    auto b = static_cast<unsigned char>(c);
    // Any other control byte or any non-ASCII byte makes the origin count as absent, so the answer
    // falls back to the first allowed origin.
    if (!((b >= 0x20 && b <= 0x7E) || b == '\t')) return std::nullopt;
  }
  return std::string(*header);
}

AssetResponse build_asset_response(const AssetOutcome& outcome, const std::optional<std::string>& origin,
                                   const std::vector<std::string>& allowed, std::string_view own_origin) {
  // The common headers come first in every answer, whether it is a success or an error.
  auto headers = common_headers(origin, allowed, own_origin);
  if (auto* error = std::get_if<AssetError>(&outcome)) return checked(error_response(*error, std::move(headers)));
  const auto& found = std::get<AssetBytes>(outcome);
  AssetResponse r;
  r.status = 200;
  headers.emplace_back("Content-Type",
                       std::string(asset_content_type(key_path(found.key)).value_or("application/octet-stream")));
  // Skin answers may be cached for a year and are marked immutable. Jar and language answers may
  // be cached for an hour.
  headers.emplace_back("Cache-Control", std::holds_alternative<SkinFile>(found.key)
                                            ? "public, max-age=31536000, immutable"
                                            : "public, max-age=3600");
  r.headers = std::move(headers);
  // A null byte pointer still gives an empty body, so body stays non-null.
  r.body = found.bytes ? found.bytes : text_body("");
  return checked(std::move(r));
}

AssetResponse method_not_allowed_response(const std::optional<std::string>& origin,
                                          const std::vector<std::string>& allowed, std::string_view own_origin) {
  // Built as the Forbidden answer so it carries the same headers and header check. Only a 403 is
  // renamed; a bare 500 from checked stays 500.
  AssetResponse r = build_asset_response(AssetOutcome{AssetError{Forbidden{}}}, origin, allowed, own_origin);
  if (r.status == 403) r.status = 405;
  return r;
}

// Carries no headers at all, so checked has nothing to refuse.
AssetResponse bare_failure_response() {
  AssetResponse r;
  r.status = 500;
  r.body = text_body("");
  return r;
}

}  // namespace qv::look
