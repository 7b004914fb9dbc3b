/*
 * Builds the launcher's process-wide address table from build-time configuration values,
 * normalising each origin by stripping trailing slashes so callers can append paths that begin
 * with "/". The table is built once, on the first call to endpoints(), and every later call
 * returns that same object.
 */
#include "core/endpoints.hpp"

#include "qv_endpoints_ca.hpp"

namespace qv {

// Strips every trailing "/" (so "x//" becomes "x"); a base made only of slashes becomes the empty
// string.
std::string trim_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

const Endpoints& endpoints() {
  // A function-local static, so the lambda runs once on first use (C++ makes that initialisation
  // thread-safe) and later calls return the same table.
  static const Endpoints e = [] {
    Endpoints t{trim_base(endpoints_config::kApiBase), trim_base(endpoints_config::kSiteBase),
                endpoints_config::kCaFile};
    t.launcher_meta_base = trim_base(endpoints_config::kLauncherMetaBase);
    t.resources_base = trim_base(endpoints_config::kResourcesBase);
    t.libraries_base = trim_base(endpoints_config::kLibrariesBase);
    t.fabric_meta_base = trim_base(endpoints_config::kFabricMetaBase);
    t.fabric_maven_base = trim_base(endpoints_config::kFabricMavenBase);
    t.session_server_base = trim_base(endpoints_config::kSessionServerBase);
    t.textures_base = trim_base(endpoints_config::kTexturesBase);
    // Copied as given, not trimmed: it holds a host name rather than an origin.
    t.game_server = endpoints_config::kGameServer;
    t.msa_base = trim_base(endpoints_config::kMsaBase);
    t.xbox_user_auth_base = trim_base(endpoints_config::kXboxUserAuthBase);
    t.xsts_base = trim_base(endpoints_config::kXstsBase);
    t.minecraft_services_base = trim_base(endpoints_config::kMinecraftServicesBase);
    return t;
  }();
  return e;
}

}  // namespace qv
