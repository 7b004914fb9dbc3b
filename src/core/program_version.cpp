/*
 * Both functions take the version text from the QV_PROGRAM_VERSION macro.
 */
#include "core/program_version.hpp"

namespace qv {

const char* launcher_version() { return QV_PROGRAM_VERSION; }

std::string user_agent() { return std::string("quorvane-launcher/") + launcher_version(); }

}  // namespace qv
