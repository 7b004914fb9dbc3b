#include "core/endpoints.hpp"

namespace qv {

std::string trim_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

const Endpoints& endpoints() {
  static const Endpoints e{trim_base(endpoints_config::kApiBase), trim_base(endpoints_config::kSiteBase),
                           endpoints_config::kCaFile,
                           trim_base(endpoints_config::kLauncherMetaBase),
                           trim_base(endpoints_config::kResourcesBase),
                           trim_base(endpoints_config::kLibrariesBase),
                           trim_base(endpoints_config::kFabricMetaBase),
                           trim_base(endpoints_config::kFabricMavenBase)};
  return e;
}

}  // namespace qv
