// Player skins: which skin file a player wears, downloaded once into the skins folder and served from
// there by the game-asset scheme, with the installed game's default skin as the last resort.
//
// Lookups go to the session server, are remembered for 600 s and are limited to 100 per 120 s. The
// signed-in player's own skin is known from sign-in and needs no lookup.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/profile.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::look {

inline constexpr std::string_view kDefaultSkinPath = "jar/assets/minecraft/textures/entity/player/wide/steve.png";
inline constexpr std::size_t kMaxSkinBytes = 524'288;
inline constexpr std::size_t kMaxProfileBytes = 1 << 20;
inline constexpr std::chrono::seconds kLookupLifetime{600};
inline constexpr std::chrono::seconds kRateWindow{120};
inline constexpr std::size_t kRateLimit = 100;

// The skin record types and the texture-address rule are the sign-in module's (it keeps the own skin).
using qv::SkinRef;
using qv::SkinVariant;
using qv::skin_hash_from_url;
std::string_view variant_text(SkinVariant v);

// A copy of the signed-in player's own-skin record.
struct OwnSkinView {
  std::optional<std::string> uuid;  // normal form
  std::optional<SkinRef> skin;
};

// The skin named by a session-server profile's first "textures" property (strict Base64 of JSON).
std::optional<SkinRef> read_textures_property(const nlohmann::json& profile, std::string_view textures_host);

// The process-wide memory of lookups, session-server requests and skins stored in this run; each part
// has its own mutex, held only for a copy or an update.
struct SkinMemory {
  struct Lookup {
    std::chrono::steady_clock::time_point at;
    std::optional<SkinRef> skin;
  };
  std::mutex lookups_mu;
  std::map<std::string, Lookup> lookups;
  std::mutex limiter_mu;
  std::deque<std::chrono::steady_clock::time_point> requests;
  std::mutex downloaded_mu;
  std::map<std::string, SkinRef> downloaded;
};

struct SkinDeps {
  Services services;  // the HTTP client, endpoints and the monotonic clock
  SkinMemory* memory = nullptr;
  std::function<std::optional<std::filesystem::path>()> skins_dir;
  std::function<OwnSkinView()> own_skin;
  // Whether a game version is installed (blocking: waits for the game-asset state's mutex).
  std::function<bool()> game_available;
  std::function<void(std::string_view)> diag;
};

// The answer of fetch_skin: {"assetPath", "variant"}, as JSON text.
async::Task<Result<std::string>> fetch_skin(SkinDeps deps, std::optional<std::string> uuid);

SkinMemory& process_skin_memory();

// Where the process-wide fetch_skin finds the own-skin record and the skins folder. Set once at start-up,
// before the first command; until then there is no own record and no skins folder.
struct SkinSources {
  std::function<OwnSkinView()> own_skin;
  std::function<std::optional<std::filesystem::path>()> skins_dir;
};
SkinSources& skin_sources();

}  // namespace qv::look
