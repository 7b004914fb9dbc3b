#include "core/endpoints.hpp"

namespace qv {

std::string trim_base(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

const Endpoints& endpoints() {
  static const Endpoints e{trim_base(endpoints_config::kApiBase), trim_base(endpoints_config::kSiteBase),
                           endpoints_config::kCaFile,
                           endpoints_config::kGameServer};
  return e;
}

}  // namespace qv
