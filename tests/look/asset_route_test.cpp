/*
 * Tests the pure side of the asset scheme. parse_asset_path maps a request path to an asset key or
 * an error, and uri_path extracts the still-encoded path from a URI. build_asset_response and
 * method_not_allowed_response turn an outcome into a status, headers and body. describe collapses
 * a parse result into its cache key or a short error tag, so each table row is a single string
 * comparison. The cases cover three routes: jar entries under assets/minecraft with some folders
 * and extensions refused, a lang file for ko_kr only, and skins named by 40 or 64 lowercase hex
 * digits.
 */
#include "core/look/asset_route.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qv::look {
namespace {

// Every error other than Forbidden maps to one tag, so the route table only tells 403 apart from
// the rest.
std::string describe(const std::variant<AssetKey, AssetError>& r) {
  if (auto* e = std::get_if<AssetError>(&r)) {
    if (std::holds_alternative<Forbidden>(*e)) return "403";
    return "other error";
  }
  const auto& key = std::get<AssetKey>(r);
  return asset_cache_key(key);
}

TEST(AssetPath, RoutesAndRefusals) {
  // Skin names of 40 and 64 characters pass, while 39 and 65 fail. Uppercase A is refused, so only
  // lowercase hex of those two lengths counts.
  const std::string hex40(40, 'a');
  const std::string hex64(64, '0');
  // Decoding comes before the checks. Encoded dot segments, bad or cut-off escapes, NUL, non-ASCII
  // bytes and backslashes are all refused. An encoded slash becomes a real separator, so
  // "/jar%2Fassets…" routes like its plain form. Empty, "." and doubled segments are refused too,
  // as are a trailing slash and an unknown first segment.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/jar/assets/minecraft/textures/gui/sprites/hud/heart/full.png",
       "jar:assets/minecraft/textures/gui/sprites/hud/heart/full.png"},
      {"/lang/ko_kr.json", "lang:ko_kr"},
      {"lang/ko_kr.json", "lang:ko_kr"},  // no leading "/"
      {"/lang/en_us.json", "403"},
      {"/jar/assets/minecraft/textures/misc/enchanted_glint_item.png",
       "jar:assets/minecraft/textures/misc/enchanted_glint_item.png"},
      {"/jar/assets/minecraft/textures/misc/enchanted_glint_armor.png",
       "jar:assets/minecraft/textures/misc/enchanted_glint_armor.png"},
      {"/jar/assets/minecraft/textures/misc/pumpkinblur.png", "403"},
      {"/jar/assets/minecraft/lang/ko_kr.json", "403"},
      {"/jar/assets/minecraft/models/item/diamond.json", "jar:assets/minecraft/models/item/diamond.json"},
      {"/jar/assets/minecraft/textures/gui/sprites/container/slot.png.mcmeta",
       "jar:assets/minecraft/textures/gui/sprites/container/slot.png.mcmeta"},
      {"/jar/assets/minecraft/textures/gui/a.ogg", "403"},
      {"/jar/assets/minecraft/textures/gui/a.txt", "403"},
      {"/jar/assets/minecraft/textures/gui/a.PNG", "403"},
      {"/jar/assets/minecraft/textures/gui/noext", "403"},
      {"/jar/assets/minecraft/textures/gui/../../lang/ko_kr.json", "403"},
      {"/jar/assets/minecraft/textures/gui/./a.png", "403"},
      {"/jar/assets/minecraft//textures/gui/a.png", "403"},
      {"//lang/ko_kr.json", "403"},
      {"/jar/assets/minecraft/textures/gui/", "403"},
      {"/jar/assets/minecraft/textures/gui/%2e%2e/%2E%2E/a.png", "403"},
      {"/jar/assets/minecraft/textures/gui/a%4", "403"},
      {"/jar/assets/minecraft/textures/gui/a.png%", "403"},
      {"/jar/assets/minecraft/textures/gui/%zz.png", "403"},
      {"/jar/assets/minecraft/textures/gui/a%00.png", "403"},
      {"/jar/assets/minecraft/textures/gui/a\\b.png", "403"},
      {"/jar/assets/minecraft/textures/gui/%C3%A9.png", "403"},  // valid UTF-8, but not ASCII
      {"/jar/assets/minecraft/textures/gui/%FF.png", "403"},     // not UTF-8
      {"/jar%2Fassets%2fminecraft%2Ftextures%2Fgui%2Fa.png", "jar:assets/minecraft/textures/gui/a.png"},
      {"/lang%2Fko_kr.json", "lang:ko_kr"},
      {"/skin/" + hex40 + ".png", "skin:" + hex40 + ".png"},
      {"/skin/" + hex64 + ".png", "skin:" + hex64 + ".png"},
      {"/skin/" + std::string(39, 'a') + ".png", "403"},
      {"/skin/" + std::string(65, 'a') + ".png", "403"},
      {"/skin/" + std::string(40, 'A') + ".png", "403"},
      {"/skin/" + hex40 + ".json", "403"},
      {"/skin/x/" + hex40 + ".png", "403"},
      {"/", "403"},
      {"", "403"},
      {"/other/assets/minecraft/textures/gui/a.png", "403"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(describe(parse_asset_path(path)), expected) << path;
}

TEST(AssetPath, UriPathKeepsTheEncoding) {
  // Scheme, host, query and fragment are dropped, but %2F is kept as it is, leaving decoding to
  // parse_asset_path. A URI with no path gives an empty string.
  EXPECT_EQ(uri_path("quorvane-asset://localhost/jar/a%2Fb.png?x=1#f"), "/jar/a%2Fb.png");
  EXPECT_EQ(uri_path("quorvane-asset://localhost"), "");
}

// Flattening to a map makes lookups independent of order. Where order matters, the tests compare
// the header vector directly.
std::map<std::string, std::string> header_map(const AssetResponse& r) {
  std::map<std::string, std::string> m;
  for (const auto& [k, v] : r.headers) m[k] = v;
  return m;
}

const std::string kOwn = "quorvane-app://localhost";

TEST(AssetResponse, SuccessHeadersByKey) {
  auto bytes = std::make_shared<const std::string>("PNGDATA");
  // The three trailing arguments are the request's Origin, the allowed list and the app's own
  // origin, all set to kOwn here.
  AssetResponse jar =
      build_asset_response(AssetBytes{JarEntry{"assets/minecraft/textures/gui/a.png"}, bytes}, kOwn, {kOwn}, kOwn);
  EXPECT_EQ(jar.status, 200);
  EXPECT_EQ(jar.body.get(), bytes.get()) << "the cached bytes are handed on, not copied";
  // Header order is fixed: the CORS pair comes first, then nosniff, the type and a one-hour cache
  // for jar entries. Lang files share the hour, while skins get a year marked immutable.
  const std::vector<std::pair<std::string, std::string>> expected = {{"Access-Control-Allow-Origin", kOwn},
                                                                     {"Vary", "Origin"},
                                                                     {"X-Content-Type-Options", "nosniff"},
                                                                     {"Content-Type", "image/png"},
                                                                     {"Cache-Control", "public, max-age=3600"}};
  EXPECT_EQ(jar.headers, expected);

  auto lang = header_map(build_asset_response(AssetBytes{LangFile{}, bytes}, std::nullopt, {kOwn}, kOwn));
  EXPECT_EQ(lang["Content-Type"], "application/json");
  EXPECT_EQ(lang["Cache-Control"], "public, max-age=3600");
  auto skin = header_map(
      build_asset_response(AssetBytes{SkinFile{std::string(40, 'a') + ".png"}, bytes}, std::nullopt, {kOwn}, kOwn));
  EXPECT_EQ(skin["Cache-Control"], "public, max-age=31536000, immutable");
}

TEST(AssetResponse, ErrorsAndMethod) {
  struct Case {
    AssetOutcome outcome;
    int status;
    std::string body;
  };
  // The Failed message never reaches the client: the 500 body is the fixed text, and every error
  // carries exactly five headers with no-store caching.
  const std::vector<Case> cases = {{AssetError{Forbidden{}}, 403, "forbidden"},
                                   {AssetError{Missing{}}, 404, "not found"},
                                   {AssetError{Failed{"jar 열기 실패: secret detail"}}, 500, "internal error"}};
  for (const auto& c : cases) {
    AssetResponse r = build_asset_response(c.outcome, kOwn, {kOwn}, kOwn);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(*r.body, c.body);
    auto h = header_map(r);
    EXPECT_EQ(h["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(h["Cache-Control"], "no-store");
    EXPECT_EQ(r.headers.size(), 5u);
  }
  // The method is refused with 405 and the forbidden body, with the CORS header still in first
  // place.
  AssetResponse head = method_not_allowed_response(std::nullopt, {kOwn}, kOwn);
  EXPECT_EQ(head.status, 405);
  EXPECT_EQ(*head.body, "forbidden");
  EXPECT_EQ(head.headers.front(), (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", kOwn}));
}

TEST(AssetResponse, AllowOriginNeverReflectsAForeignOrigin) {
  // Whatever Origin arrives, including an allowed one with a trailing slash, "null", a foreign one
  // or none, the header holds the app's own origin, so it never echoes the request.
  auto allow = [](std::optional<std::string> origin, std::vector<std::string> allowed) {
    return header_map(
        build_asset_response(AssetError{Missing{}}, origin, allowed, kOwn))["Access-Control-Allow-Origin"];
  };
  EXPECT_EQ(allow(kOwn, {kOwn}), kOwn);
  EXPECT_EQ(allow("https://evil.example", {kOwn}), kOwn);
  EXPECT_EQ(allow(std::nullopt, {kOwn}), kOwn);
  EXPECT_EQ(allow(kOwn + "/", {kOwn}), kOwn);
  EXPECT_EQ(allow("null", {}), kOwn);
  // usable_origin keeps a tab but rejects non-ASCII bytes and CR or LF, so a value that could
  // split a header line is turned down.
  EXPECT_EQ(usable_origin(std::string_view("a\tb")), "a\tb");
  EXPECT_EQ(usable_origin(std::string_view("caf\xc3\xa9")), std::nullopt);
  EXPECT_EQ(usable_origin(std::string_view("a\r\nb")), std::nullopt);
}

}  // namespace
}  // namespace qv::look
