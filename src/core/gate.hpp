// The version gate: the community's policy for this launcher version and for maintenance.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

enum class MaintenanceReason { Policy, Other };

struct LauncherGateInfo {
  std::string latest;
  std::string min_supported;
  bool maintenance = false;
  std::optional<std::string> maintenance_message;
  std::optional<MaintenanceReason> maintenance_reason;

  static auto json_record() {
    using json::field;
    return json::record(field("latest", &LauncherGateInfo::latest),
                        field("minSupported", &LauncherGateInfo::min_supported),
                        field("maintenance", &LauncherGateInfo::maintenance),
                        field("maintenanceMessage", &LauncherGateInfo::maintenance_message),
                        field("maintenanceReason", &LauncherGateInfo::maintenance_reason))
        .with_array_form();
  }
};

// The status answered to the interface, tagged by "status", keys in order.
nlohmann::ordered_json decide_gate(const LauncherGateInfo& info, std::string_view own_version);

// Fetches the policy with the stored launcher token and decides. Errors are Other errors (the store's own
// errors pass unchanged).
async::Task<Result<nlohmann::ordered_json>> check_gate(Services services);

}  // namespace qv

namespace qv::json {
// "policy" is the policy reason and any other text another reason; also {"<text>": null}.
template <>
struct Codec<MaintenanceReason> {
  static Status read(const Value& v, MaintenanceReason& out) {
    std::string_view name;
    if (v.is_string()) {
      name = v.as_string();
    } else if (v.is_object() && v.size() == 1 && v.items()[0].is_null()) {
      name = v.keys()[0];
    } else {
      return fail("expected a maintenance reason text");
    }
    out = name == "policy" ? MaintenanceReason::Policy : MaintenanceReason::Other;
    return {};
  }
  static nlohmann::ordered_json write(MaintenanceReason r) {
    return r == MaintenanceReason::Policy ? "policy" : "other";
  }
};
}  // namespace qv::json
