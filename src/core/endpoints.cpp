#include "core/endpoints.hpp"

namespace qv {

std::string trim_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

const Endpoints& endpoints() {
  static const Endpoints e = [] {
    Endpoints t{trim_base(endpoints_config::kApiBase), trim_base(endpoints_config::kSiteBase),
                endpoints_config::kCaFile};
    t.msa_base = trim_base(endpoints_config::kMsaBase);
    t.xbox_user_auth_base = trim_base(endpoints_config::kXboxUserAuthBase);
    t.xsts_base = trim_base(endpoints_config::kXstsBase);
    t.minecraft_services_base = trim_base(endpoints_config::kMinecraftServicesBase);
    t.textures_base = trim_base(endpoints_config::kTexturesBase);
    return t;
  }();
  return e;
}

}  // namespace qv
