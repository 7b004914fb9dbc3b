// The launcher's build-time configuration: identity, the main window, the content-security policy,
// URI schemes, the update feed and its public key, the interface permissions and the embedded files.
// Constant data; nothing here is read from or written to disk at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_files.hpp"
#include "util/expected.hpp"

namespace qv::config {

inline constexpr std::string_view kProductName = "Quorvane 런처";
inline constexpr std::string_view kIdentifier = "com.quorvane.launcher";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kDeepLinkScheme = "ostrel-launcher";
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";
inline constexpr std::string_view kAssetScheme = "quorvane-asset";
// The interface's own origin. Local storage is keyed by origin, so this never changes between versions.
inline constexpr std::string_view kAppScheme = "quorvane-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "quorvane-app://localhost";
inline constexpr std::string_view kUpdateFeedPath = "/api/minecraft/launcher/version";

// The program's version (from the build's project version).
std::string_view version();

struct WindowConfig {
  std::string_view label = kMainWindowLabel;
  std::string_view url = "index.html";
  std::string_view title = kProductName;
  double width = 1100;
  double height = 720;
  double min_width = 900;
  double min_height = 600;
  bool light_theme = true;
  bool create_at_start = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // minisign public key file as base64 text (152 characters); empty refuses updates
  // The repository's test key (same form), and whether this build may update with it (loopback tests).
  std::string test_pubkey;
  bool test_key_allowed = false;
};

struct AppConfig {
  std::string_view product_name = kProductName;
  std::string version;
  std::string_view identifier = kIdentifier;
  WindowConfig window;
  std::string csp;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
};

struct PackageInfo {
  std::string_view name = "ostrel-mc-launcher";
  std::string version;
  std::string_view authors = "Quorvane";
  std::string_view description = "Quorvane 커뮤니티를 위한 마인크래프트 런처";
};

// The platform operations the interface may call (names of the shell's own operations) and the hosts
// to which it may open web addresses in the system browser (https only, any path).
struct Permissions {
  std::vector<std::string> platform_operations;
  std::vector<std::string> external_url_hosts;
};

inline constexpr int kIconSize = 16;
using WindowIcon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // RGBA, row by row

struct AppContext {
  AppConfig config;
  PackageInfo package;
  Permissions permissions;
  std::span<const EmbeddedFile> assets;
  WindowIcon icon;
};

// The content-security policy sent with the interface's pages.
std::string content_security_policy();
// The permission table.
Permissions permissions();
// The URL patterns of the external-address allow list ("https://<host>/*"), for display and tests.
std::vector<std::string> external_url_patterns();
// Whether text is a semantic version (major.minor.patch with an optional pre-release and build part).
bool is_semver(std::string_view text);

// Assembles the whole application context. Fails when a fixed value is malformed (for example a version
// that is not a semantic version); no partial context is ever used.
qv::expected<AppContext, std::string> build_app_context();

}  // namespace qv::config
