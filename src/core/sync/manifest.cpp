/*
 * Fetches a profile's manifest with the stored launcher token and turns each failure (transport,
 * 401, other error status, unreadable JSON, unknown schema) into its own error. An accepted
 * manifest's game version becomes a process-wide hint kept behind a mutex. A generation counter
 * grows when that hint changes or when bump_asset_generation is called, so readers can spot a
 * change without taking the lock.
 */
#include "core/sync/manifest.hpp"

#include <atomic>
#include <mutex>

#include "core/api_client.hpp"

namespace qv::content {
namespace {

// Guards g_hint only; g_generation is atomic, so asset_generation reads it without this lock.
std::mutex g_hint_mu;
std::optional<std::string> g_hint;
std::atomic<std::uint64_t> g_generation{0};

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Each byte outside the unreserved set becomes "%" plus two uppercase hex digits from its high and
// low nibble, e.g. a space (0x20) becomes "%20" and a multi-byte UTF-8 character becomes one
// triplet per byte.
std::string percent_encode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

Result<std::string> require_launcher_token(const Services& services) {
  auto stored = services.credentials->get(TokenKind::Launcher);
  if (!stored) return Unexpected(std::move(stored.error()));
  // A failed read of the store is passed on above; an empty optional means no token is stored.
  if (!*stored) return Unexpected(sync_other(kNoLauncherTokenText));
  return std::move(**stored);
}

std::string manifest_url(const Services& services, std::string_view profile) {
  return api_url(services, "manifest?profile=") + percent_encode(profile);
}

std::optional<std::string> asset_version_hint() {
  std::lock_guard lk(g_hint_mu);
  return g_hint;
}

std::uint64_t asset_generation() { return g_generation.load(); }

void bump_asset_generation() { g_generation.fetch_add(1); }

void note_asset_version(std::string_view version) {
  std::lock_guard lk(g_hint_mu);
  // The same version again neither stores nor bumps, so refetching one profile leaves the
  // generation unchanged.
  if (g_hint && *g_hint == version) return;
  g_hint = std::string(version);
  // A reader that sees the new generation and then calls asset_version_hint waits for this lock,
  // so it finds the new hint.
  g_generation.fetch_add(1);  // after the store, before the lock is released
}

async::Task<Result<LauncherManifest>> fetch_launcher_manifest(Services services, std::string profile) {
  auto token = require_launcher_token(services);
  if (!token) co_return Unexpected(std::move(token.error()));
  const std::string url = manifest_url(services, profile);

  http::Request request = http::Request::get(url);
  auto send = send_authorized(services, std::move(request), std::move(*token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(sync_other("manifest 요청 실패: " + out.error().text));
  // 401 is tested before the general error check, so a refused token yields TokenRefused with the
  // URL rather than Http{401}.
  if (out->status == 401) co_return Unexpected(sync_error(ManifestError{ManifestError::TokenRefused{url}}));
  if (http::is_error_status(out->status)) {
    co_return Unexpected(sync_error(ManifestError{ManifestError::Http{static_cast<std::uint16_t>(out->status)}}));
  }
  auto manifest = json::read<LauncherManifest>(out->body);
  if (!manifest) co_return Unexpected(sync_error(ManifestError{ManifestError::Parse{"manifest"}}));
  if (manifest->schema_version != 1) {
    co_return Unexpected(sync_error(ManifestError{ManifestError::UnsupportedSchema{manifest->schema_version}}));
  }
  // Reached only after every check passed, so a rejected manifest never moves the hint or the
  // generation.
  note_asset_version(manifest->minecraft.version);
  co_return std::move(*manifest);
}

}  // namespace qv::content
