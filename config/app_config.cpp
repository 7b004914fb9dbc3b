/*
 * Assembles the launcher's fixed configuration into one AppContext. build_app_context checks the
 * build version with is_semver, then fills in the policy, deep-link scheme, update feed and key,
 * package info, permission table, embedded files and a generated icon. The version test splits
 * into numeric_part for each of the three numbers and identifiers for the pre-release and build
 * tails. external_url_patterns derives its list from permissions, so the two always agree.
 */
#include "config/app_config.hpp"

#include <cctype>

#include "core/program_version.hpp"
#include "qv_app_build_settings.hpp"

namespace qv::config {

std::string_view version() { return launcher_version(); }

std::string content_security_policy() {
  // Scripts, styles and fonts come only from the interface's own origin; pictures from anywhere over
  // HTTPS, data URLs and the game-asset scheme; connections to the own origin, HTTPS servers and the
  // game-asset scheme. Plugins, <base>, form posts and frames are refused outright.
  std::string s;
  s += "default-src 'self'";
  s += "; img-src 'self' data: https: ";
  s += kAssetScheme;
  s += ":";
  s += "; connect-src 'self' https: ";
  s += kAssetScheme;
  s += ":";
  s += "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";
  return s;
}

Permissions permissions() {
  Permissions p;
  p.platform_operations = {
      "shell:app_version", "shell:open_url", "shell:restart", "shell:update_check", "shell:update_install",
  };
  p.external_url_hosts = {
      build_settings::kSiteHost,
      std::string("www.") + build_settings::kSiteHost,
      build_settings::kMicrosoftLoginHost,
      build_settings::kMicrosoftSiteHost,
      std::string("www.") + build_settings::kMicrosoftSiteHost,
  };
  return p;
}

std::vector<std::string> external_url_patterns() {
  std::vector<std::string> out;
  for (const auto& host : permissions().external_url_hosts) out.push_back("https://" + host + "/*");
  return out;
}

namespace {

// A run of digits without a leading zero (unless it is "0"); advances i.
bool numeric_part(std::string_view t, std::size_t& i) {
  // "0" and "12" pass, while "00", "007" and an empty run fail; i is left after the digits even on
  // failure, where is_semver returns at once.
  std::size_t start = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  if (i == start) return false;
  return !(t[start] == '0' && i - start > 1);
}

bool identifiers(std::string_view t) {
  if (t.empty()) return false;
  std::size_t part = 0;
  // Checks dot-separated identifiers of letters, digits and '-': "rc.1" passes, while "", "a..b",
  // ".a" and "a." fail because some identifier is empty.
  for (char c : t) {
    if (c == '.') {
      if (part == 0) return false;
      part = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      ++part;
    } else {
      return false;
    }
  }
  return part > 0;
}

}  // namespace

bool is_semver(std::string_view t) {
  std::size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    if (!numeric_part(t, i)) return false;
    if (n < 2) {
      if (i >= t.size() || t[i] != '.') return false;
      ++i;
    }
  }
  if (i == t.size()) return true;
  // For "1.2.3-rc.1+b5" the first '+' splits off the build "b5", leaving "-rc.1", whose text after
  // '-' must be identifiers; "1.2.3+" fails on its empty build and "1.2.3-" on its empty
  // pre-release.
  std::string_view rest = t.substr(i);
  std::string_view build;
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (!identifiers(build)) return false;
  }
  if (rest.empty()) return true;
  return rest[0] == '-' && identifiers(rest.substr(1));
}

namespace {

// A small blue tile with a light "Q"-like ring, drawn in code so the program carries no picture file.
WindowIcon make_icon() {
  // Zero-initialised, so the skipped corner pixels keep alpha 0 and stay transparent.
  WindowIcon px{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      std::uint8_t* p = &px[(y * kIconSize + x) * 4];
      // Distances are measured from 7.5, the centre of the 16-pixel grid; pixel (7,3) has r2 =
      // 0.25 + 20.25 = 20.5, inside the 12..24 ring band (radius about 3.5 to 4.9).
      double dx = x - 7.5, dy = y - 7.5;
      double r2 = dx * dx + dy * dy;
      bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
      bool ring = r2 >= 12.0 && r2 <= 24.0;
      // A three-pixel-wide diagonal from (9,9) towards (15,15), e.g. (12,11); the last corner
      // pixel itself is still skipped.
      bool tail = x >= 9 && y >= 9 && x - y >= -1 && x - y <= 1;
      if (corner) continue;  // transparent corners
      if (ring || tail) {
        p[0] = 0xF2, p[1] = 0xF5, p[2] = 0xFF;
      } else {
        p[0] = 0x2B, p[1] = 0x4C, p[2] = 0xC9;
      }
      p[3] = 0xFF;
    }
  }
  return px;
}

}  // namespace

qv::expected<AppContext, std::string> build_app_context() {
  AppContext ctx;
  ctx.config.version = std::string(version());
  // The version is checked first, so a bad version fails before any other field is filled.
  if (!is_semver(ctx.config.version)) {
    return qv::unexpected("the version `" + ctx.config.version + "` is not a semantic version");
  }
  ctx.config.csp = content_security_policy();
  ctx.config.deep_link_schemes = {std::string(kDeepLinkScheme)};
  ctx.config.updater.endpoints = {std::string(build_settings::kApiBase) + std::string(kUpdateFeedPath)};
  ctx.config.updater.pubkey = build_settings::kUpdatePubkey;
  ctx.config.updater.test_pubkey = build_settings::kUpdateTestPubkey;
  ctx.config.updater.test_key_allowed = build_settings::kUpdateTestKeyAllowed;
  // An empty key passes; any other key must be exactly 152 characters.
  if (!ctx.config.updater.pubkey.empty() && ctx.config.updater.pubkey.size() != 152) {
    return qv::unexpected(std::string("the update public key is not a 152-character minisign key"));
  }
  ctx.package.version = ctx.config.version;
  ctx.permissions = permissions();
  ctx.assets = embedded_files();
  ctx.icon = make_icon();
  return ctx;
}

}  // namespace qv::config
